// What serial_checks.cpp asks of the page: the fake device's sends and log, on the port's worker
// where the scripted port lives, and the checks' report, on the page.
mergeInto(LibraryManager.library, {
  checks_device_send: function(bytes, count, delayMs) {
    const copy = HEAPU8.slice(bytes, bytes + count);
    setTimeout(() => globalThis.fakeSerial.port.send(copy), delayMs);
  },
  checks_device_pull: function() {
    globalThis.fakeSerial.port.pull();
  },
  // Bytes that an earlier open's reader delivers late: as the page would, tagged with that open.
  checks_deliver_late: function(byte) {
    const ids = [...Module['vantelSerial'].opens.keys()];
    const ptr = _malloc(1);
    HEAPU8[ptr] = byte;
    _vantel_web_serial_received(Math.max(...ids) - 1, ptr, 1);
    _free(ptr);
  },
  checks_line_error: function(name) {
    globalThis.fakeSerial.port.lineError(UTF8ToString(name));
  },
  checks_fail_every_stream: function(name) {
    globalThis.fakeSerial.port.failEveryStream = UTF8ToString(name) || null;
  },
  checks_stall_transmit: function(stall) {
    globalThis.fakeSerial.port.stallTransmit = stall !== 0;
  },
  checks_take_log: function() {
    const text = globalThis.fakeSerial.log.splice(0).join(', ');
    const size = lengthBytesUTF8(text) + 1;
    const ptr = _malloc(size);
    stringToUTF8(text, ptr, size);
    return ptr;
  },
  checks_report__proxy: 'sync',
  checks_report: function(text, failures) {
    window.checksResult = {text: UTF8ToString(text), failures};
  },
});
