import assert from 'node:assert/strict';
import { once } from 'node:events';
import { readdirSync } from 'node:fs';
import net from 'node:net';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { Service, TINY_PNG, waitUntil } from './helpers.js';
import { GOOD_MEDIA, LOOKALIKES } from './mediaFixtures.js';

let svc;
let user;
before(async () => {
  svc = await Service.start(['--max-upload', '65536', '--upload-quota', '100000']);
  user = await svc.user();
});
after(() => svc.dispose());

function upload(bytes, { name = 'photo.png', type = 'image/png', field = 'file', token = user.token, fields = [] } = {}) {
  const form = new FormData();
  form.append(field, new Blob([bytes], { type }), name);
  for (const [key, value] of fields) form.append(key, value);
  return svc.request('POST', '/api/upload', { token, raw: form });
}

const MP4 = GOOD_MEDIA.find(([label]) => label === 'mp4')[1];

// A valid PNG grown to about `size` bytes by a text chunk.
function pngOfSize(size) {
  const text = Buffer.alloc(size - TINY_PNG.length - 12, 0x61);
  const head = Buffer.alloc(8);
  head.writeUInt32BE(text.length);
  head.write('tEXt', 4, 'latin1');
  const iend = TINY_PNG.length - 12;
  return Buffer.concat([TINY_PNG.subarray(0, iend), head, text, Buffer.alloc(4), TINY_PNG.subarray(iend)]);
}

describe('uploads', () => {
  test('a picture is stored under a generated name and served with its type', async () => {
    const res = await upload(TINY_PNG, { name: '../../evil name.png' });
    assert.equal(res.status, 200);
    const data = res.body.data;
    assert.match(data.url, /^\/uploads\/[0-9a-f]{32}\.png$/);
    assert.equal(data.path, data.url);
    assert.equal(data.type, 'image');
    assert.equal(data.mimeType, 'image/png');
    assert.equal(data.size, TINY_PNG.length);
    const served = await fetch(svc.url + data.url);
    assert.equal(served.status, 200);
    assert.equal(served.headers.get('content-type'), 'image/png');
    // Shown inline, never sniffed into another type, never run as a page.
    assert.equal(served.headers.get('content-disposition'), `inline; filename="${path.basename(data.url)}"`);
    assert.equal(served.headers.get('x-content-type-options'), 'nosniff');
    assert.equal(served.headers.get('content-security-policy'), 'sandbox');
    assert.deepEqual(Buffer.from(await served.arrayBuffer()), TINY_PNG);
    assert.deepEqual(readdirSync(path.join(svc.dataDir, 'uploads')), [path.basename(data.url)]);
  });

  test('the file name is kept as sent (UTF-8), cut to 255 characters, never inside one', async () => {
    for (const [name, kept] of [
      ['岚舟 照片.png', '岚舟 照片.png'],
      [`${'a'.repeat(254)}😀😀.png`, `${'a'.repeat(254)}😀`],
    ]) {
      assert.equal((await upload(TINY_PNG, { name })).body.data.originalName, kept);
    }
  });

  test('a video is recognised by its content, whatever the client calls it', async () => {
    const res = await upload(MP4, { name: 'clip.bin', type: 'application/octet-stream' });
    assert.equal(res.status, 200);
    assert.equal(res.body.data.type, 'video');
    assert.match(res.body.data.url, /\.mp4$/);
    const served = await fetch(svc.url + res.body.data.url);
    assert.equal(served.headers.get('content-type'), 'video/mp4');
  });

  test('refusals: not a picture or video, empty, too large, wrong field, no file, no token', async () => {
    const cases = [
      [upload(Buffer.from('<script>alert(1)</script> plain text'), { name: 'x.png', type: 'image/png' }), 400, /图片或视频/],
      [upload(Buffer.alloc(0)), 400, /空/],
      [upload(Buffer.concat([TINY_PNG, Buffer.alloc(70_000)])), 413, /过大/],
      [upload(TINY_PNG, { field: 'image' }), 400, /file/],
      [svc.request('POST', '/api/upload', { token: user.token, body: { file: 'x' } }), 400, /file/],
      // Only the file part is taken: text fields beside it are refused, however small or large.
      [upload(TINY_PNG, { fields: [['note', 'x']] }), 400, /只用表单字段 file/],
      [upload(TINY_PNG, { fields: [['note', 'x'.repeat(1024 * 1024)]] }), 400, /只用表单字段 file/],
      [upload(TINY_PNG, { token: 'nope' }), 401, /登录/],
    ];
    for (const [pending, status, message] of cases) {
      const res = await pending;
      assert.equal(res.status, status);
      assert.equal(res.body.success, false);
      assert.match(res.body.message, message);
    }
    // Refused uploads leave nothing behind, not even their temporary file.
    assert.ok(readdirSync(path.join(svc.dataDir, 'uploads')).every((name) => /^[0-9a-f]{32}\.[a-z0-9]+$/.test(name)));
  });

  test('only real pictures and videos are taken: look-alikes are refused, every kind is accepted', async () => {
    for (const [label, bytes] of LOOKALIKES) {
      const res = await upload(bytes, { name: 'x.png', type: 'image/png' });
      assert.equal(res.status, 400, label);
      assert.equal(res.body.code, 'UNSUPPORTED_FILE_TYPE', label);
    }
    for (const [label, bytes, { ext }] of GOOD_MEDIA) {
      const res = await upload(bytes, { name: 'x.bin', type: 'application/octet-stream' });
      assert.equal(res.status, 200, label);
      assert.match(res.body.data.url, new RegExp(`\\.${ext}$`), label);
    }
  });

  test('each user may store up to --upload-quota bytes in all', async () => {
    const saver = await svc.user();
    const picture = pngOfSize(60_000);
    assert.equal((await upload(picture, { token: saver.token })).status, 200);
    for (const attempt of ['the next one', 'a retry']) {
      const over = await upload(picture, { token: saver.token });
      assert.equal(over.status, 413, attempt);
      assert.equal(over.body.code, 'UPLOAD_QUOTA_EXCEEDED');
      assert.match(over.body.message, /上传空间已用完/);
    }
    // A smaller file that still fits is taken; others have their own quota.
    assert.equal((await upload(pngOfSize(30_000), { token: saver.token })).status, 200);
    assert.equal((await upload(picture)).status, 200);
  });

  test('an upload cut short leaves no temporary file behind', async () => {
    const incoming = () => readdirSync(path.join(svc.dataDir, 'uploads')).filter((n) => n.startsWith('.incoming-'));
    for (const [label, cut] of [
      ['the connection is reset', (socket) => socket.destroy()],
      ['the client stops sending', (socket) => socket.end()],
    ]) {
      const socket = net.connect(svc.port, '127.0.0.1');
      await once(socket, 'connect');
      socket.on('error', () => {});
      socket.write(
        `POST /api/upload HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer ${user.token}\r\n` +
          'Content-Type: multipart/form-data; boundary=cut\r\nContent-Length: 60000\r\n\r\n' +
          '--cut\r\nContent-Disposition: form-data; name="file"; filename="p.png"\r\nContent-Type: image/png\r\n\r\n',
      );
      socket.write(Buffer.concat([TINY_PNG, Buffer.alloc(30_000)]));
      await waitUntil(() => incoming().length > 0, { what: `${label}: a temporary file` });
      cut(socket);
      await waitUntil(() => incoming().length === 0, { what: `${label}: its removal` });
    }
  });

  test('slow requests are cut: headers that never end, a body that stalls', async () => {
    const strict = await Service.start(['--headers-timeout', '300', '--request-timeout', '600']);
    try {
      const u = await strict.user();
      const incoming = () => readdirSync(path.join(strict.dataDir, 'uploads')).filter((n) => n.startsWith('.incoming-'));
      for (const [label, text] of [
        ['headers', 'POST /api/upload HTTP/1.1\r\nHost: x\r\n'],
        [
          'body',
          `POST /api/upload HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer ${u.token}\r\n` +
            'Content-Type: multipart/form-data; boundary=slow\r\nContent-Length: 60000\r\n\r\n' +
            '--slow\r\nContent-Disposition: form-data; name="file"; filename="p.png"\r\n\r\n',
        ],
      ]) {
        const socket = net.connect(strict.port, '127.0.0.1');
        await once(socket, 'connect');
        let answer = '';
        socket.on('data', (d) => (answer += d));
        socket.on('error', () => {});
        socket.write(text);
        if (label === 'body') socket.write(TINY_PNG);
        await waitUntil(() => socket.destroyed || socket.readableEnded, { what: `${label}: the cut` });
        assert.match(answer, /^HTTP\/1\.1 408/, label);
        socket.destroy();
      }
      await waitUntil(() => incoming().length === 0, { what: 'removal of the stalled upload' });
    } finally {
      await strict.dispose();
    }
  });

  test('nothing outside the uploads folder is ever served', async () => {
    for (const p of [
      '/uploads/../jwt-secret',
      '/uploads/..%2Fjwt-secret',
      '/uploads/%2e%2e%2ftalvek.db',
      '/uploads/jwt-secret',
      '/uploads/talvek.db',
      '/uploads/',
      '/uploads/0123456789abcdef0123456789abcdef.png',
      '/jwt-secret',
      '/talvek.db',
    ]) {
      const res = await fetch(svc.url + p);
      assert.equal(res.status, 404, p);
      const body = await res.text();
      assert.ok(!/[0-9a-f]{64}/.test(body), `${p} leaked something`);
    }
  });

  test('an uploaded file can be sent as a picture message', async () => {
    const peer = await svc.user();
    await svc.befriend(user, peer);
    const { url } = (await upload(TINY_PNG)).body.data;
    const m = await svc.send(user, peer, '', { messageType: 'image', mediaUrl: url });
    assert.equal(m.mediaUrl, url);
    assert.equal(m.messageType, 'image');
  });
});
