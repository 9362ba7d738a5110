// A stand-in page used while the real front end is not part of the build: it shows the
// version through the command bridge and the paths of files dropped on the window.
const bridge = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.bridge;

async function invoke(cmd, args = {}) {
  const reply = JSON.parse(await bridge.postMessage(JSON.stringify({ cmd, args })));
  if ('err' in reply) throw reply.err;
  return reply.ok;
}

window.__appEvent = (name, payload) => {
  if (name === 'app-drag-drop' && payload.type === 'drop') {
    document.getElementById('drop').textContent = payload.paths.join('\n');
  }
};

if (bridge) {
  invoke('cmd_get_app_version').then((v) => {
    document.getElementById('version').textContent = v;
  });
}
