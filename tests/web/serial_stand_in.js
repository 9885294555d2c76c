// Stands in for navigator.serial in the page under test: each port relays its opens (with their
// speed), writes and closes to a bridge program on a real serial port, over a WebSocket to the
// test (relay_socket.mjs), which pushes the bytes the port receives. Installed before the page's
// own scripts run.
(() => {
  const toHex = (bytes) => Array.from(bytes, (b) => b.toString(16).padStart(2, '0')).join('');
  const fromHex = (text) => {
    const bytes = new Uint8Array(text.length / 2);
    for (let i = 0; i < bytes.length; ++i) bytes[i] = parseInt(text.substr(i * 2, 2), 16);
    return bytes;
  };
  const lostError = () => new DOMException('The device has been lost.', 'NetworkError');

  const socket = new WebSocket(`ws://${location.host}/serial-bridge`);
  const connected = new Promise((resolve) => socket.addEventListener('open', resolve));
  const replies = new Map();
  let nextId = 1;
  const call = async (message) => {
    await connected;
    const id = nextId++;
    return new Promise((resolve) => {
      replies.set(id, resolve);
      socket.send(JSON.stringify({id, ...message}));
    });
  };

  class StandInPort extends EventTarget {
    constructor(index, info) {
      super();
      this.index = index;
      this.info = info;
      this.readable = null;
      this.writable = null;
      this.chunks = [];      // received while no read waited
      this.waiting = null;   // the read waiting for bytes
      this.lost = false;
    }

    getInfo() {
      return this.info;
    }

    // What the bridge pushed: bytes, or the port's loss.
    deliver(chunk) {
      if (this.waiting) {
        const waiting = this.waiting;
        this.waiting = null;
        waiting(chunk);
      } else {
        this.chunks.push(chunk);
      }
    }

    nextChunk() {
      if (this.chunks.length > 0) return Promise.resolve(this.chunks.shift());
      return new Promise((resolve) => { this.waiting = resolve; });
    }

    async open(options) {
      if (this.readable) throw new DOMException('The port is already open.', 'InvalidStateError');
      const answer = await call({op: 'open', port: this.index, baud: options.baudRate});
      if (answer !== 'opened') throw new DOMException('Failed to open serial port.', 'NetworkError');
      this.chunks = [];
      const port = this;
      this.readable = new ReadableStream({
        async pull(controller) {
          const chunk = await port.nextChunk();
          try {
            if (chunk === 'lost') controller.error(lostError());
            else if (chunk === null) controller.close();
            else controller.enqueue(fromHex(chunk));
          } catch (error) {
            // The stream was cancelled while the read was on its way: nothing to deliver to.
          }
        },
        cancel() {
          port.deliver(null);
        },
      });
      this.writable = new WritableStream({
        async write(chunk) {
          const written = await call({op: 'write', port: port.index, hex: toHex(chunk)});
          if (written !== chunk.length) throw lostError();
        },
      });
    }

    async close() {
      if (!this.readable) throw new DOMException('The port is already closed.', 'InvalidStateError');
      if (this.readable.locked || this.writable.locked) {
        throw new TypeError('Cannot close a port whose streams are locked.');
      }
      this.readable = null;
      this.writable = null;
      await call({op: 'close', port: this.index});
      this.chunks = [];
    }
  }

  const serial = new EventTarget();
  let ports = [];
  const portOf = (index) => ports.find((p) => p.index === index);
  socket.addEventListener('message', (event) => {
    const message = JSON.parse(event.data);
    if (message.id) {
      replies.get(message.id)(message.result);
      replies.delete(message.id);
    } else if (message.event === 'data') {
      const port = portOf(message.port);
      if (port && port.readable) port.deliver(message.hex);
    } else if (message.event === 'lost') {
      // As the browser does when a device is unplugged: reads fail, the port leaves the list.
      const port = portOf(message.port);
      ports = ports.filter((p) => p !== port);
      if (port) {
        port.deliver('lost');
        port.dispatchEvent(new Event('disconnect'));
        serial.dispatchEvent(new Event('disconnect'));
      }
    }
  });
  // Every port counts as granted, unless the test asks for grants as the browser keeps them: a
  // port picked through requestPort, remembered across loads.
  const storage = (() => {
    try {
      return window.localStorage;
    } catch (error) {
      return null;
    }
  })();
  const askFirst = !!storage && storage.getItem('vantel-stand-in-ask') === '1';
  const granted = () => new Set(JSON.parse((storage && storage.getItem('vantel-stand-in-granted')) ||
                                           '[]'));
  const present = async () => {
    const list = await call({op: 'ports'});
    ports = list.map((p) => portOf(p.index) || new StandInPort(p.index, p.info));
    return ports.slice();
  };
  serial.getPorts = async () => {
    const all = await present();
    if (!askFirst) return all;
    const grants = granted();
    return all.filter((port) => grants.has(port.index));
  };
  serial.requestPort = async () => {
    const all = await present();
    if (all.length === 0) throw new DOMException('No port selected by the user.', 'NotFoundError');
    if (askFirst) {
      storage.setItem('vantel-stand-in-granted', JSON.stringify([...granted(), all[0].index]));
    }
    return all[0];
  };
  Object.defineProperty(Navigator.prototype, 'serial', {get: () => serial, configurable: true});
})();
