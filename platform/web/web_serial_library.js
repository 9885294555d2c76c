// The calls of web_serial.cpp and port_thread.cpp into the browser. They run on the port's
// worker (port_thread.cpp), which holds the Web Serial side (VantelSerial, web_serial.js); each
// starts an operation and returns, and its end goes back through the vantel_web_serial_* exports.
mergeInto(LibraryManager.library, {
  vantel_port_thread_listen: function(signal) {
    const index = signal >> 2;
    (async () => {
      for (;;) {
        const seen = Atomics.load(HEAP32, index);
        _vantel_port_thread_run();
        const wait = Atomics.waitAsync(HEAP32, index, seen);
        if (wait.async) await wait.value;
      }
    })();
  },

  vantel_serial_refresh: function(ticket) {
    VantelSerial.watch();
    VantelSerial.refresh(ticket);
  },

  vantel_serial_open: function(namePtr, baud, id) {
    const entry = VantelSerial.byName(UTF8ToString(namePtr));
    if (!entry) {
      _vantel_web_serial_opened(id, VantelSerial.openEnd.notFound);
      return;
    }
    VantelSerial.entryOf.set(id, entry);
    entry.chain = entry.chain.then(async () => {
      try {
        await entry.port.open({baudRate: baud, bufferSize: 4096});
      } catch (error) {
        _vantel_web_serial_opened(id, VantelSerial.failureOf(error));
        return;
      }
      const open = {id, entry, reader: entry.port.readable.getReader(),
                    writer: entry.port.writable.getWriter(), closing: false};
      VantelSerial.opens.set(id, open);
      open.reading = VantelSerial.readAll(open);
      _vantel_web_serial_opened(id, VantelSerial.openEnd.opened);
    });
  },

  vantel_serial_write: function(id, writeId, ptr, count) {
    const open = VantelSerial.opens.get(id);
    if (!open) {
      _vantel_web_serial_written(id, writeId, 0);
      return;
    }
    const bytes = HEAPU8.slice(ptr, ptr + count);
    open.writer.write(bytes).then(() => _vantel_web_serial_written(id, writeId, count),
                                  () => _vantel_web_serial_written(id, writeId, 0));
  },

  vantel_serial_close: function(id) {
    const entry = VantelSerial.entryOf.get(id);
    if (!entry) return;
    VantelSerial.entryOf.delete(id);
    // Queued behind the open, so an open that has not resolved yet is closed once it has.
    entry.chain = entry.chain.then(async () => {
      const open = VantelSerial.opens.get(id);
      if (!open) return;
      VantelSerial.opens.delete(id);
      await VantelSerial.close(open);
    });
  },
});
