// Runs inside the real window's page (test builds only) and reports one JSON line per check.
(async () => {
  const channel = window.webkit.messageHandlers.tamberline_test;
  const report = (check, value) => channel.postMessage(JSON.stringify({ check, value }));
  const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
  const outcome = (promise) => promise.then((value) => ({ ok: true, value }), (error) => ({ ok: false, error }));
  const shell = window.__TAMBERLINE_SHELL__;
  report('origin', location.href);
  report('bridge', typeof shell);

  // The page mounts itself into #app; the back end answers a command it knows and refuses one it does not.
  const mounted = () => document.getElementById('app')?.children.length > 0;
  for (let i = 0; i < 400 && !mounted(); i++) await sleep(25);
  report('page mounted', mounted());
  report('unknown command', await outcome(shell.invoke('no_such_command', { x: 1 })));
  report('sequence_genres', await outcome(shell.invoke('sequence_genres')));
  report('version', await outcome(shell.version()));
  report('zoom', await outcome(shell.webview.setZoom(1.5)));
  report('unknown shell operation', await outcome(shell.invoke('shell:window.fly')));
  report('bad argument', await outcome(shell.invoke('shell:window.set_size', { width: 'wide', height: 700 })));
  // What a page could post past the bridge: arguments nested a million deep.
  const deep = '{"name":"set_all","args":{"params":' + '['.repeat(1e6) + ']'.repeat(1e6) + '}}';
  report('deep nesting', JSON.parse(await window.webkit.messageHandlers.tamberline.postMessage(deep)));

  // An event raised on another thread reaches the page; one raised before anybody listened does not.
  await shell.invoke('shell:test.emit_from_thread', { event: 'early-event', payload: 1 });
  await sleep(100);
  const heard = [];
  await shell.listen('early-event', (payload) => heard.push(['early', payload]));
  await shell.listen('thread-event', (payload) => heard.push(['thread', payload]));
  await shell.invoke('shell:test.emit_from_thread', { event: 'thread-event', payload: { n: 7, text: '</script>"\u2028' } });
  for (let i = 0; i < 100 && heard.length === 0; i++) await sleep(20);
  await sleep(100);
  report('events', heard);

  // The policy refuses inline script; the page's origin keeps its files and answers "not found" else.
  const violations = [];
  document.addEventListener('securitypolicyviolation', (e) => violations.push(e.violatedDirective));
  window.inlineScriptRan = false;
  const inline = document.createElement('script');
  inline.textContent = 'window.inlineScriptRan = true;';
  document.head.append(inline);
  await sleep(200);
  report('inline script', { ran: window.inlineScriptRan, violations });
  const missing = await fetch('/assets/no-such-file.js');
  report('missing file', { status: missing.status, text: await missing.text() });
  const start = await fetch('/index.html');
  report('start page', { status: start.status, type: start.headers.get('content-type'), csp: start.headers.get('content-security-policy') });

  // No other window, no navigation away from the page (a loopback address with nothing behind it).
  report('window.open', window.open('http://127.0.0.1:9/') === null);
  const before = location.href;
  const link = document.createElement('a');
  link.href = 'http://127.0.0.1:9/elsewhere';
  document.body.append(link);
  link.click();
  await sleep(500);
  report('navigation', location.href === before);

  // Two frames drawn, then the test looks at the window before anything changes its size.
  await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
  await sleep(300);
  report('ready for geometry', await outcome(shell.window.innerSize()));
  await sleep(4000);

  const resized = [];
  await shell.window.onResized((size) => resized.push(size));
  report('set small size', await outcome(shell.window.setInnerSize(500, 400)));
  await sleep(500);
  report('size after small', await outcome(shell.window.innerSize()));
  await shell.window.setInnerSize(900, 700);
  for (let i = 0; i < 100 && !resized.some((s) => s.width === 900); i++) await sleep(20);
  report('size after 900x700', await outcome(shell.window.innerSize()));
  report('resize events', resized);

  // Files dragged onto the window arrive as the shell's drag events, with their paths.
  const drags = [];
  await shell.window.onDragEnter((e) => drags.push(['enter', e.paths]));
  await shell.window.onDragLeave(() => drags.push(['leave']));
  await shell.window.onDragDrop((e) => drags.push(['drop', e.paths]));
  report('ready for drag', location.href);
  for (let i = 0; i < 600 && !drags.some((d) => d[0] === 'drop'); i++) await sleep(50);
  await sleep(300);
  report('drag events', drags);
  report('still on the page', location.href);
  report('done', true);
})().catch((error) => window.webkit.messageHandlers.tamberline_test.postMessage(JSON.stringify({ check: 'hook failed', value: String(error) })));
