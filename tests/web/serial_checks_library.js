// What serial_checks.cpp asks of the page: the fake device's sends and log, the checks' report.
mergeInto(LibraryManager.library, {
  checks_device_send__proxy: 'sync',
  checks_device_send: function(bytes, count, delayMs) {
    const copy = HEAPU8.slice(bytes, bytes + count);
    setTimeout(() => window.fakeSerial.port.send(copy), delayMs);
  },
  checks_device_pull__proxy: 'sync',
  checks_device_pull: function() {
    window.fakeSerial.port.pull();
  },
  // Bytes that an earlier open's reader delivers late: as the page would, tagged with that open.
  checks_deliver_late__proxy: 'sync',
  checks_deliver_late: function(byte) {
    const ids = [...Module['vantelSerial'].opens.keys()];
    const ptr = _malloc(1);
    HEAPU8[ptr] = byte;
    _vantel_web_serial_received(Math.max(...ids) - 1, ptr, 1);
    _free(ptr);
  },
  checks_line_error__proxy: 'sync',
  checks_line_error: function(name) {
    window.fakeSerial.port.lineError(UTF8ToString(name));
  },
  checks_fail_every_stream__proxy: 'sync',
  checks_fail_every_stream: function(name) {
    window.fakeSerial.port.failEveryStream = UTF8ToString(name) || null;
  },
  checks_stall_transmit__proxy: 'sync',
  checks_stall_transmit: function(stall) {
    window.fakeSerial.port.stallTransmit = stall !== 0;
  },
  checks_take_log__proxy: 'sync',
  checks_take_log: function() {
    const text = window.fakeSerial.log.splice(0).join(', ');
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
