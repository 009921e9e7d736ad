// Readers for request input. Anything of the wrong kind is refused with a
// 400 that names the field, never coerced silently into something else.
import { badRequest } from './errors.js';

const MAX_ID = Number.MAX_SAFE_INTEGER;

// A request body must be a JSON object (or absent, which reads as {}).
export function bodyOf(req) {
  const body = req.body;
  if (body === undefined || body === null) return {};
  if (typeof body !== 'object' || Array.isArray(body)) throw badRequest('请求体必须是 JSON 对象');
  return body;
}

// Identifiers arrive as JSON numbers or as text holding decimal digits.
export function parseId(value) {
  if (typeof value === 'number') return Number.isSafeInteger(value) && value > 0 ? value : null;
  if (typeof value === 'string' && /^[0-9]{1,16}$/.test(value)) {
    const n = Number(value);
    return n > 0 && n <= MAX_ID ? n : null;
  }
  return null;
}

export function requireId(value, label) {
  if (value === undefined || value === null || value === '') throw badRequest(`缺少${label}`);
  const id = parseId(value);
  if (id === null) throw badRequest(`${label}无效`);
  return id;
}

export function optionalString(value, label, { max = 1000, trim = false } = {}) {
  if (value === undefined || value === null) return null;
  if (typeof value !== 'string') throw badRequest(`${label}必须是文本`);
  const text = trim ? value.trim() : value;
  if ([...text].length > max) throw badRequest(`${label}过长（最多 ${max} 字）`);
  return text;
}

export function requireString(value, label, opts = {}) {
  const text = optionalString(value, label, opts);
  if (text === null || text.trim() === '') throw badRequest(`请输入${label}`);
  return text;
}

export function requireBoolean(value, label) {
  if (typeof value !== 'boolean') throw badRequest(`${label}必须是 true 或 false`);
  return value;
}

export function requireOneOf(value, allowed, label) {
  if (typeof value !== 'string' || !allowed.includes(value)) throw badRequest(`${label}无效`);
  return value;
}

// One query parameter as text; repeated parameters are refused.
export function queryText(req, name) {
  const value = req.query[name];
  if (value === undefined) return null;
  if (typeof value !== 'string') throw badRequest(`参数 ${name} 无效`);
  return value;
}

export function queryInt(req, name, { min, max, fallback }) {
  const text = queryText(req, name);
  if (text === null || text === '') return fallback;
  if (!/^[0-9]{1,9}$/.test(text)) throw badRequest(`参数 ${name} 必须是整数`);
  const n = Number(text);
  if (n < min) throw badRequest(`参数 ${name} 不能小于 ${min}`);
  return Math.min(n, max);
}
