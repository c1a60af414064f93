/*
 * Holds the page's half of the shell as one JavaScript text that runs as soon as it is loaded. It
 * returns early if the bridge is already defined, so a second run keeps the first one's listeners,
 * or if the page lacks the message handler. Calls go out through invoke, with window and web view
 * operations under a "shell:" prefix. Events come in through deliver, which passes the parsed
 * payload to the handlers registered under that event's name.
 */
#include "shell/bridge_script.hpp"

namespace tamberline::shell {

// A handler is stored only once its id has come back, so events delivered before then miss it.
// deliver walks a copy of the list, so a handler may unlisten during delivery, and one that throws
// is logged while the rest still run. The handler name in the script is written out and must stay
// equal to command_channel_name.
std::string_view bridge_script() {
    // Commands travel as {name, args} text and come back as {ok, value | error}; a failure rejects
    // with the plain error text. Events arrive through __deliver as JSON text.
    static constexpr std::string_view script = R"js((() => {
  'use strict';
  if (window.__TAMBERLINE_SHELL__ || !window.webkit || !window.webkit.messageHandlers.tamberline) return;
  const channel = window.webkit.messageHandlers.tamberline;
  const invoke = (name, args = {}) =>
    channel.postMessage(JSON.stringify({ name: String(name), args: args ?? {} })).then((text) => {
      const answer = JSON.parse(text);
      if (answer.ok) return answer.value ?? null;
      throw String(answer.error);
    });
  const listeners = new Map();
  const listen = async (event, handler) => {
    const id = await invoke('shell:event.listen', { event });
    listeners.set(id, { event, handler });
    return () => {
      if (listeners.delete(id)) invoke('shell:event.unlisten', { id }).catch(() => {});
    };
  };
  const deliver = (event, payloadText) => {
    const payload = JSON.parse(payloadText);
    for (const { event: name, handler } of [...listeners.values()]) {
      if (name !== event) continue;
      try {
        handler(payload);
      } catch (error) {
        console.error(error);
      }
    }
  };
  const op = (name, args) => invoke('shell:' + name, args);
  const shellWindow = Object.freeze({
    innerSize: () => op('window.inner_size'),
    outerSize: () => op('window.outer_size'),
    innerPosition: () => op('window.inner_position'),
    outerPosition: () => op('window.outer_position'),
    scaleFactor: () => op('window.scale_factor'),
    isMaximized: () => op('window.is_maximized'),
    title: () => op('window.title'),
    setInnerSize: (width, height) => op('window.set_size', { width, height }),
    setOuterPosition: (x, y) => op('window.set_position', { x, y }),
    maximize: () => op('window.maximize'),
    unmaximize: () => op('window.unmaximize'),
    toggleMaximize: () => op('window.toggle_maximize'),
    onResized: (handler) => listen('shell:window.resized', handler),
    onMoved: (handler) => listen('shell:window.moved', handler),
    onDragEnter: (handler) => listen('shell:drag-enter', handler),
    onDragLeave: (handler) => listen('shell:drag-leave', handler),
    onDragDrop: (handler) => listen('shell:drag-drop', handler),
  });
  const webview = Object.freeze({
    size: () => op('webview.size'),
    position: () => op('webview.position'),
    setZoom: (factor) => op('webview.set_zoom', { factor }),
  });
  Object.defineProperty(window, '__TAMBERLINE_SHELL__', {
    value: Object.freeze({
      invoke,
      listen,
      version: () => op('app.version'),
      window: shellWindow,
      webview,
      __deliver: deliver,
    }),
  });
})();
)js";
    // The view points at a string literal, so it stays valid for the whole run.
    return script;
}

}  // namespace tamberline::shell
