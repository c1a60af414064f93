// The password the soundbank export encrypts with: held in memory only, forgotten when the page reloads.
let password = '';

export function soundbankPassword(): string {
  return password;
}

export function setSoundbankPassword(text: string): void {
  password = text;
}
