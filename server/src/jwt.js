// HS256 JSON Web Tokens on node:crypto. Only what the service needs: sign and
// verify with one secret; the header is fixed, and anything else is refused.
import { createHmac, timingSafeEqual } from 'node:crypto';

const HEADER = Buffer.from(JSON.stringify({ alg: 'HS256', typ: 'JWT' })).toString('base64url');

function signature(secret, input) {
  return createHmac('sha256', secret).update(input).digest();
}

export function signJwt(payload, secret) {
  const body = Buffer.from(JSON.stringify(payload)).toString('base64url');
  const input = `${HEADER}.${body}`;
  return `${input}.${signature(secret, input).toString('base64url')}`;
}

// Returns { payload } or { error: 'invalid' | 'expired', payload? }.
export function verifyJwt(token, secret, nowSeconds) {
  if (typeof token !== 'string' || token.length > 4096) return { error: 'invalid' };
  const parts = token.split('.');
  if (parts.length !== 3) return { error: 'invalid' };
  const [head, body, sig] = parts;
  if (!/^[A-Za-z0-9_-]+$/.test(sig)) return { error: 'invalid' };
  let header;
  let payload;
  try {
    header = JSON.parse(Buffer.from(head, 'base64url').toString('utf8'));
    payload = JSON.parse(Buffer.from(body, 'base64url').toString('utf8'));
  } catch {
    return { error: 'invalid' };
  }
  if (!header || header.alg !== 'HS256' || (header.typ !== undefined && header.typ !== 'JWT')) {
    return { error: 'invalid' };
  }
  const expected = signature(secret, `${head}.${body}`);
  const given = Buffer.from(sig, 'base64url');
  if (given.length !== expected.length || !timingSafeEqual(given, expected)) return { error: 'invalid' };
  if (!payload || typeof payload !== 'object' || !Number.isInteger(payload.exp)) return { error: 'invalid' };
  if (payload.exp <= nowSeconds) return { error: 'expired', payload };
  return { payload };
}
