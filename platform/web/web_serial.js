// The browser's side of the serial port (web_serial.cpp). VantelSerial is Web Serial on the port's
// own worker (port_thread.cpp): a call of a thread starts an operation there and returns; its end
// goes back through the vantel_web_serial_* exports. Operations on one port run one after
// another, so a reopen waits for the close before. VantelPorts is the page's main thread's view:
// the list of ports, refreshed after a grant.
const VantelSerial = {
  entries: [],      // {port, name, chain}, the granted ports in the browser's order
  opens: new Map(), // open id -> {entry, reader, writer, reading, closing}, once open
  entryOf: new Map(), // open id -> its port's entry, from the request until the close
  names: new WeakMap(), // port -> its name, for as long as the port object lives

  // A name of its own for each granted port: its USB ids and the lowest number that no other
  // listed port with the same ids holds. A device plugged in again takes its old name back when
  // the browser gives it a new port object.
  nameOf(port, taken) {
    const known = VantelSerial.names.get(port);
    if (known && !taken.has(known)) return known;
    const info = port.getInfo ? port.getInfo() : {};
    const hex = (n) => n.toString(16).padStart(4, '0');
    const base = info.usbVendorId !== undefined
      ? 'usb-' + hex(info.usbVendorId) + ':' + hex(info.usbProductId || 0)
      : 'serial';
    let number = 1;
    while (taken.has(base + '-' + number)) ++number;
    const name = base + '-' + number;
    VantelSerial.names.set(port, name);
    return name;
  },

  // Takes the ports the person has granted to the page, one listing after another, and hands
  // their names to web_serial.cpp, serving the main thread's refresh ticket (0 for none).
  refreshing: Promise.resolve(),
  refresh(ticket = 0) {
    VantelSerial.refreshing = VantelSerial.refreshing.then(async () => {
      let ports = [];
      try {
        ports = await navigator.serial.getPorts();
      } catch (error) {
        // No list is an empty one; the ticket is served all the same.
      }
      const previous = new Map(VantelSerial.entries.map((e) => [e.port, e]));
      const kept = ports.filter((port) => previous.has(port)).map((port) => previous.get(port));
      const taken = new Set(kept.map((e) => e.name));
      VantelSerial.entries = ports.map((port) => {
        if (previous.has(port)) return previous.get(port);
        const entry = {port, name: VantelSerial.nameOf(port, taken), chain: Promise.resolve()};
        taken.add(entry.name);
        return entry;
      });
      const text = VantelSerial.entries.map((e) => e.name).join('\n');
      const size = lengthBytesUTF8(text) + 1;
      const ptr = _malloc(size);
      stringToUTF8(text, ptr, size);
      _vantel_web_serial_listed(ticket, ptr);
      _free(ptr);
    });
  },

  watching: false,

  // Keeps the list current as devices are plugged in and out, one refresh per change.
  watch() {
    if (VantelSerial.watching) return;
    VantelSerial.watching = true;
    for (const event of ['connect', 'disconnect']) {
      navigator.serial.addEventListener(event, () => VantelSerial.refresh());
    }
  },

  byName(name) {
    return VantelSerial.entries.find((e) => e.name === name);
  },

  // How an open ended, as vantel_web_serial_opened (web_serial.cpp) takes it.
  openEnd: Object.freeze({opened: 0, notFound: 1, permissionDenied: 2, busy: 3, other: 4}),

  failureOf(error) {
    const end = VantelSerial.openEnd;
    switch (error && error.name) {
      case 'InvalidStateError': return end.busy;  // opened elsewhere
      case 'SecurityError': return end.permissionDenied;
      case 'NotFoundError': return end.notFound;
      default: return end.other;
    }
  },

  // Line errors that Chromium reports on the readable stream and then replaces it: the faulty
  // byte is gone, the port stays open. Only a NetworkError (the device gone) ends a port.
  survivable: new Set(['BreakError', 'FramingError', 'ParityError', 'BufferOverrunError',
                       'UnknownError']),
  // A line error within this long of the last one (or of the fresh reader) counts as coming back
  // at once; so many in a row is a port that only errs, which counts as lost.
  kErrorStreakMs: 50,
  kErrorStreakLimit: 10,
  // A close lets the bytes written go out first. A drain has no time limit of its own, so a
  // device that takes nothing more (pulled) has its bytes dropped after this long.
  kDrainLimitMs: 1000,
  // Neither a cancel nor a close of the browser's port may hold the port's later opens forever.
  kCloseStepLimitMs: 2000,

  async readAll(open) {
    let streak = 0;
    let since = performance.now();
    for (;;) {
      try {
        const {value, done} = await open.reader.read();
        if (done) return;
        if (!value || value.length === 0) continue;
        streak = 0;
        const ptr = _malloc(value.length);
        HEAPU8.set(value, ptr);
        _vantel_web_serial_received(open.id, ptr, value.length);
        _free(ptr);
      } catch (error) {
        if (open.closing) return;
        const now = performance.now();
        streak = now - since < VantelSerial.kErrorStreakMs ? streak + 1 : 1;
        since = now;
        const readable = open.entry.port.readable;
        if (!VantelSerial.survivable.has(error && error.name) || !readable ||
            streak >= VantelSerial.kErrorStreakLimit) {
          _vantel_web_serial_lost(open.id);
          return;
        }
        open.reader.releaseLock();
        // Kept on the open, so that a close cancels the live reader.
        open.reader = readable.getReader();
      }
    }
  },

  // Settles with the promise, or after ms whatever it does.
  within(promise, ms) {
    let timer;
    const limit = new Promise((resolve) => { timer = setTimeout(resolve, ms); });
    return Promise.race([promise.catch(() => {}), limit]).finally(() => clearTimeout(timer));
  },

  async close(open) {
    open.closing = true;
    await VantelSerial.within(open.reader.cancel(), VantelSerial.kCloseStepLimitMs);
    await VantelSerial.within(open.reading, VantelSerial.kCloseStepLimitMs);
    open.reader.releaseLock();
    // writer.close() resolves once the transmit side has drained; abort() would drop its bytes,
    // such as the wake bytes that a discovery writes just before it closes.
    let drained = false;
    await VantelSerial.within(open.writer.close().then(() => { drained = true; }),
                              VantelSerial.kDrainLimitMs);
    // An abort waits for the drain in flight; the port's close below ends both.
    if (!drained) open.writer.abort().catch(() => {});
    open.writer.releaseLock();
    await VantelSerial.within(open.entry.port.close(), VantelSerial.kCloseStepLimitMs);
  },
};
Module['vantelSerial'] = VantelSerial;

const VantelPorts = {
  names: [],
  shown: -1,       // the listing the listeners heard last
  listeners: [],
  watching: false,

  // Resolves once the shared word at index passes the test; the main thread may not block.
  async until(index, test) {
    for (;;) {
      const value = Atomics.load(HEAP32, index);
      if (test(value)) return;
      const wait = Atomics.waitAsync(HEAP32, index, value);
      if (wait.async) await wait.value;
    }
  },

  // Takes the latest listing; every listener hears a new one once, with the names that have left
  // the list since the one before.
  take() {
    const ptr = _vantel_web_serial_names();
    const [number, ...names] = UTF8ToString(ptr).split('\n');
    _free(ptr);
    if (Number(number) !== VantelPorts.shown) {
      VantelPorts.shown = Number(number);
      const gone = VantelPorts.names.filter((name) => !names.includes(name));
      VantelPorts.names = names;
      for (const listener of VantelPorts.listeners) listener({names, gone});
    }
    return VantelPorts.names;
  },

  // Lists the granted ports again (after a grant, or at the start); resolves to their names.
  async refresh() {
    const ticket = _vantel_web_serial_refresh();
    const served = _vantel_web_serial_words() >> 2;
    await VantelPorts.until(served, (value) => value >= ticket);
    return VantelPorts.take();
  },

  // listener, when given, hears every listing from now on: {names, gone}.
  watch(listener) {
    if (listener) VantelPorts.listeners.push(listener);
    if (VantelPorts.watching) return;
    VantelPorts.watching = true;
    const listed = (_vantel_web_serial_words() >> 2) + 1;
    (async () => {
      for (;;) {
        await VantelPorts.until(listed, (value) => value !== VantelPorts.shown);
        VantelPorts.take();
      }
    })();
  },
};
Module['vantelPorts'] = VantelPorts;
