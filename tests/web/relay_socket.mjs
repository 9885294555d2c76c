// A WebSocket end on the test's HTTP server, enough for the stand-in's relay: text frames of
// JSON, unfragmented, both ways. (A binding through the browser's debugging protocol costs a few
// milliseconds per call, which a paced download pays twice per packet.)
import crypto from 'node:crypto';

const kGuid = '258EAFA5-E914-47DA-95CA-C5AB0DC85B11';

// Calls onConnection(socket) for each page that opens ws://host/<path>; the socket has send(obj)
// and onMessage(obj).
export function acceptRelay(server, path, onConnection) {
  server.on('upgrade', (request, socket) => {
    if (new URL(request.url, 'http://localhost').pathname !== path) {
      socket.destroy();
      return;
    }
    const accept = crypto.createHash('sha1').update(request.headers['sec-websocket-key'] + kGuid)
                       .digest('base64');
    socket.setNoDelay(true);
    socket.write('HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\n' +
                 `Connection: Upgrade\r\nSec-WebSocket-Accept: ${accept}\r\n\r\n`);
    const relay = {
      send(message) {
        const data = Buffer.from(JSON.stringify(message));
        let header;
        if (data.length < 126) {
          header = Buffer.from([0x81, data.length]);
        } else if (data.length < 65536) {
          header = Buffer.alloc(4);
          header.writeUInt8(0x81, 0);
          header.writeUInt8(126, 1);
          header.writeUInt16BE(data.length, 2);
        } else {
          header = Buffer.alloc(10);
          header.writeUInt8(0x81, 0);
          header.writeUInt8(127, 1);
          header.writeBigUInt64BE(BigInt(data.length), 2);
        }
        if (!socket.destroyed) socket.write(Buffer.concat([header, data]));
      },
      onMessage: () => {},
    };
    let pending = Buffer.alloc(0);
    socket.on('data', (chunk) => {
      pending = Buffer.concat([pending, chunk]);
      for (;;) {
        if (pending.length < 2) return;
        let length = pending[1] & 0x7f;
        let offset = 2;
        if (length === 126) {
          if (pending.length < 4) return;
          length = pending.readUInt16BE(2);
          offset = 4;
        } else if (length === 127) {
          if (pending.length < 10) return;
          length = Number(pending.readBigUInt64BE(2));
          offset = 10;
        }
        const masked = (pending[1] & 0x80) !== 0;
        const mask = masked ? pending.subarray(offset, offset + 4) : null;
        if (masked) offset += 4;
        if (pending.length < offset + length) return;
        const payload = Buffer.from(pending.subarray(offset, offset + length));
        if (mask) for (let i = 0; i < payload.length; ++i) payload[i] ^= mask[i & 3];
        const opcode = pending[0] & 0x0f;
        pending = pending.subarray(offset + length);
        if (opcode === 0x1) relay.onMessage(JSON.parse(payload.toString()));
        else if (opcode === 0x8) socket.end();
      }
    });
    socket.on('error', () => {});
    onConnection(relay);
  });
}
