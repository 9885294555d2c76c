// The calls of web_serial.cpp into the page, each run on the main thread while the worker waits
// (web_serial.js holds the page's side).
mergeInto(LibraryManager.library, {
  vantel_serial_list__proxy: 'sync',
  vantel_serial_list__deps: ['malloc'],
  vantel_serial_list: function() {
    const text = VantelSerial.entries.map((e) => e.name).join('\n');
    const size = lengthBytesUTF8(text) + 1;
    const ptr = _malloc(size);
    stringToUTF8(text, ptr, size);
    return ptr;
  },

  vantel_serial_open__proxy: 'sync',
  vantel_serial_open__deps: ['malloc', 'free'],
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

  vantel_serial_write__proxy: 'sync',
  vantel_serial_write__deps: [],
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

  vantel_serial_close__proxy: 'sync',
  vantel_serial_close__deps: [],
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
