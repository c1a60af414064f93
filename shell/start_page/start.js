// Until the real page is built: shows that the back end answers through the shell's channel,
// or through the loopback test server when the page runs in a browser.
function loopbackInvoke(name, args) {
  const token = new URLSearchParams(location.search).get('token') ?? '';
  return fetch(`/__cmd?token=${encodeURIComponent(token)}`, {
    method: 'POST',
    headers: { 'content-type': 'application/json' },
    body: JSON.stringify({ name, args }),
  })
    .then((response) => response.json())
    .then((answer) => {
      if (!answer.ok) throw String(answer.error);
      return answer.value ?? null;
    });
}

function invoke(name, args = {}) {
  const shell = window.__TAMBERLINE_SHELL__;
  return shell ? shell.invoke(name, args) : loopbackInvoke(name, args);
}

function line(cls, text) {
  const element = document.createElement('div');
  element.className = cls;
  element.textContent = text;
  return element;
}

const app = document.getElementById('app');
if (app) {
  const answer = line('answer', 'Asking the back end for the parameters\u2026');
  answer.id = 'answer';
  const title = document.createElement('h1');
  title.textContent = 'Tamberline';
  app.append(title, answer);
  invoke('get_params').then(
    (value) => {
      answer.textContent = `The back end answered: ${JSON.stringify(value).slice(0, 400)}`;
      answer.dataset.outcome = 'value';
    },
    (error) => {
      answer.textContent = `The back end answered with an error: ${String(error)}`;
      answer.dataset.outcome = 'error';
    },
  );
}
