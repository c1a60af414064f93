import { afterEach } from 'vitest';

// Vitest's worker answers its reporter only when the event loop turns; a file of synchronous tests
// would hold it for the whole file and, on a loaded machine, past the reporter's 60 s timeout.
afterEach(() => new Promise<void>((resolve) => setImmediate(resolve)));
