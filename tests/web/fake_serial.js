// A scripted navigator.serial for the checks of the page's serial port (serial_checks.cpp): one
// granted port whose opens take a while to resolve, whose "device" sends what the checks tell it
// to, and which keeps a log of its opens, closes and the bytes written to it.
(() => {
  const kOpenDelayMs = 30;
  const log = [];
  class FakePort extends EventTarget {
    constructor() {
      super();
      this.readable = null;
      this.writable = null;
      this.controller = null;
    }
    getInfo() {
      return {usbVendorId: 0x0403, usbProductId: 0x6001};
    }
    async open(options) {
      if (this.readable) throw new DOMException('The port is already open.', 'InvalidStateError');
      await new Promise((resolve) => setTimeout(resolve, kOpenDelayMs));
      log.push('open ' + options.baudRate);
      const port = this;
      this.readable = new ReadableStream({
        start(controller) { port.controller = controller; },
        cancel() { port.controller = null; },
      });
      this.writable = new WritableStream({
        write(chunk) {
          log.push('write ' + Array.from(chunk, (b) => b.toString(16).padStart(2, '0')).join(''));
        },
      });
    }
    async close() {
      this.readable = null;
      this.writable = null;
      this.controller = null;
      log.push('close');
    }
    send(bytes) {
      if (this.controller) this.controller.enqueue(new Uint8Array(bytes));
    }
    pull() {
      if (this.controller) this.controller.error(new DOMException('The device has been lost.', 'NetworkError'));
      this.controller = null;
    }
  }
  const port = new FakePort();
  const serial = new EventTarget();
  serial.getPorts = async () => [port];
  serial.requestPort = async () => port;
  Object.defineProperty(Navigator.prototype, 'serial', {get: () => serial, configurable: true});
  window.fakeSerial = {port, log};
})();
