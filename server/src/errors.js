// Failures that reach the client as {"success":false,"message":...,"code":...}.
// Messages are shown to users as they stand, so they are short Chinese sentences.

export class HttpError extends Error {
  constructor(status, message, code, extra) {
    super(message);
    this.status = status;
    this.code = code;
    this.extra = extra;
  }
}

const DEFAULT_CODES = {
  400: 'BAD_REQUEST',
  401: 'UNAUTHORIZED',
  403: 'FORBIDDEN',
  404: 'NOT_FOUND',
  409: 'CONFLICT',
  413: 'PAYLOAD_TOO_LARGE',
  429: 'TOO_MANY_REQUESTS',
  500: 'INTERNAL_ERROR',
  503: 'SERVER_BUSY',
};

const fail = (status) => (message, code, extra) => new HttpError(status, message, code ?? DEFAULT_CODES[status], extra);

export const badRequest = fail(400);
export const unauthorized = fail(401);
export const forbidden = fail(403);
export const notFound = fail(404);
export const conflict = fail(409);
export const tooLarge = fail(413);
export const tooMany = fail(429);

export function errorBody(err) {
  const body = { success: false, message: err.message, code: err.code ?? DEFAULT_CODES[err.status] ?? 'ERROR' };
  if (err.extra) Object.assign(body, err.extra);
  return body;
}

// A data directory the service must not start on; main reports it and exits with 2.
export class StartupError extends Error {}
