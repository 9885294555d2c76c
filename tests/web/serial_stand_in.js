// Stands in for navigator.serial in the page under test and in its workers: each port relays its
// opens (with their speed), writes and closes to a bridge program on a real serial port, over a
// WebSocket to the test (relay_socket.mjs), which pushes the bytes the port receives. Installed
// before the page's own scripts run; the grants and the settings of the test live with the relay,
// which all of a page's stand-ins share, as the browser's grants are shared by a page's workers.
(() => {
  const toHex = (bytes) => Array.from(bytes, (b) => b.toString(16).padStart(2, '0')).join('');
  const fromHex = (text) => {
    const bytes = new Uint8Array(text.length / 2);
    for (let i = 0; i < bytes.length; ++i) bytes[i] = parseInt(text.substr(i * 2, 2), 16);
    return bytes;
  };
  const lostError = () => new DOMException('The device has been lost.', 'NetworkError');

  // Connected on the first use: of a page's workers, only the port's uses Web Serial.
  let socket = null;
  let ready = null;
  // Pacing is off where the device paces the line itself (vantel-sim --paced), which would count
  // each byte's time twice.
  let paced = true;
  const replies = new Map();
  let nextId = 1;
  const send = (message) => new Promise((resolve) => {
    const id = nextId++;
    replies.set(id, resolve);
    socket.send(JSON.stringify({id, ...message}));
  });
  const connect = () => {
    if (!ready) {
      socket = new WebSocket(`ws://${location.host}/serial-bridge`);
      socket.addEventListener('message', (event) => received(JSON.parse(event.data)));
      ready = new Promise((resolve) => socket.addEventListener('open', resolve))
                  .then(() => send({op: 'config'}))
                  .then((config) => { paced = !config.unpaced; });
    }
    return ready;
  };
  const call = async (message) => {
    await connect();
    return send(message);
  };

  // A sleep shorter than this is left to the next write: timers are not finer than a millisecond.
  const kMinSleepMs = 2;
  const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

  // As Chromium's serial port: a line error errors the current readable stream with its name and
  // the faulty byte is lost, the bytes before it come first and those after it on the next
  // stream, which port.readable then returns; only the device's loss (NetworkError) leaves
  // port.readable null. A write resolves once its bytes are queued for sending; they go out at
  // the line's pace for the port's speed, writer.close() waits until they have, and abort()
  // drops those not yet sent.
  class StandInPort extends EventTarget {
    constructor(index, info) {
      super();
      this.index = index;
      this.info = info;
      this.isOpen = false;
      this.baud = 0;
      this.stream = null;    // the live readable stream
      this.writable = null;
      this.chunks = [];      // received while no read waited: hex, {error}, or 'lost'
      this.waiting = null;   // the read waiting for bytes
      this.lost = false;
    }

    getInfo() {
      return this.info;
    }

    get readable() {
      if (!this.isOpen || this.lost) return null;
      if (!this.stream) this.stream = this.makeReadable();
      return this.stream;
    }

    // What the bridge pushed: bytes, a line error, or the port's loss.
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

    makeReadable() {
      const port = this;
      let stream = null;
      stream = new ReadableStream({
        async pull(controller) {
          const chunk = await port.nextChunk();
          if (chunk === null) return;  // cancelled while the read was on its way
          if (chunk === 'lost') {
            port.lost = true;
            controller.error(lostError());
          } else if (typeof chunk === 'object') {
            if (port.stream === stream) port.stream = null;
            controller.error(new DOMException('A line error.', chunk.error));
          } else {
            controller.enqueue(fromHex(chunk));
          }
        },
        cancel() {
          if (port.waiting) port.deliver(null);
          if (port.stream === stream) port.stream = null;
        },
      }, {highWaterMark: 0});  // nothing is taken off the line before a read asks for it
      return stream;
    }

    makeWritable() {
      const port = this;
      const line = {queue: [], sending: null, until: 0, generation: 0, lastReply: Promise.resolve()};
      let failed = null;
      // Each chunk goes to the bridge once its last byte would be on the line, without waiting
      // for the bridge's reply to the one before: the relay's round trip is the tests' own cost,
      // not the line's.
      const send = async () => {
        const generation = line.generation;
        while (line.queue.length > 0 && generation === line.generation) {
          const chunk = line.queue[0];
          if (paced) {
            const now = performance.now();
            line.until = Math.max(line.until, now) + chunk.length * 10 * 1000 / port.baud;
            if (line.until - now >= kMinSleepMs) await sleep(line.until - now);
          }
          if (generation !== line.generation) return;
          line.queue.shift();
          // The bridge answers in order, so the last reply settles after all the others.
          line.lastReply = call({op: 'write', port: port.index, hex: toHex(chunk)}).then((written) => {
            if (written !== chunk.length) {
              line.queue = [];
              failed(lostError());
            }
          });
        }
      };
      const pump = () => {
        if (!line.sending) line.sending = send().finally(() => { line.sending = null; });
        return line.sending;
      };
      this.writable = new WritableStream({
        start(controller) {
          failed = (error) => controller.error(error);
        },
        write(chunk) {
          if (port.lost) throw lostError();
          if (port.baud === 4800) call({op: 'queued', hex: toHex(chunk)});
          line.queue.push(chunk.slice());
          pump();
        },
        async close() {
          while (line.queue.length > 0 || line.sending) await pump();
          await line.lastReply;
        },
        abort() {
          ++line.generation;
          line.queue = [];
        },
      });
    }

    async open(options) {
      if (this.isOpen) throw new DOMException('The port is already open.', 'InvalidStateError');
      const answer = await call({op: 'open', port: this.index, baud: options.baudRate});
      if (answer !== 'opened') throw new DOMException('Failed to open serial port.', 'NetworkError');
      this.chunks = [];
      this.baud = options.baudRate;
      this.isOpen = true;
      this.stream = null;
      this.makeWritable();
    }

    async close() {
      if (!this.isOpen) throw new DOMException('The port is already closed.', 'InvalidStateError');
      if ((this.stream && this.stream.locked) || this.writable.locked) {
        throw new TypeError('Cannot close a port whose streams are locked.');
      }
      const writable = this.writable;
      this.isOpen = false;
      this.stream = null;
      this.writable = null;
      await writable.abort().catch(() => {});
      await call({op: 'close', port: this.index});
      this.chunks = [];
    }
  }

  const serial = new EventTarget();
  let ports = [];
  const portOf = (index) => ports.find((p) => p.index === index);
  const received = (message) => {
    if (message.id) {
      replies.get(message.id)(message.result);
      replies.delete(message.id);
    } else if (message.event === 'data') {
      const port = portOf(message.port);
      if (port && port.isOpen) port.deliver(message.hex);
    } else if (message.event === 'error') {
      const port = portOf(message.port);
      if (port && port.isOpen) port.deliver({error: message.name});
    } else if (message.event === 'lost') {
      // As the browser does when a device is unplugged: reads fail, the port leaves the list.
      const port = portOf(message.port);
      ports = ports.filter((p) => p !== port);
      if (port) {
        port.lost = true;
        port.deliver('lost');
        port.dispatchEvent(new Event('disconnect'));
        serial.dispatchEvent(new Event('disconnect'));
      }
    }
  };
  // The relay answers 'ports' with the granted ports, and 'request' with the port the person
  // would pick, which it then counts as granted.
  const listed = async (op) => {
    const list = await call({op});
    const known = list.map((p) => portOf(p.index) || new StandInPort(p.index, p.info));
    ports = [...ports.filter((p) => !known.includes(p)), ...known];
    return known;
  };
  serial.getPorts = () => listed('ports');
  serial.requestPort = async () => {
    const [port] = await listed('request');
    if (!port) throw new DOMException('No port selected by the user.', 'NotFoundError');
    return port;
  };
  // A round trip through the relay alone, for the benchmark's account of where the time goes.
  globalThis.vantelStandInPing = () => call({op: 'ping'});
  const navigatorType = globalThis.WorkerNavigator || globalThis.Navigator;
  Object.defineProperty(navigatorType.prototype, 'serial', {get: () => serial, configurable: true});
})();
