// The service's notion of "now". Test control may shift it, so that time
// limits (revocation window, code spacing, token expiry) are testable without sleeping.
export class Clock {
  constructor() {
    this.offsetMs = 0;
  }

  now() {
    return Date.now() + this.offsetMs;
  }

  nowSeconds() {
    return Math.floor(this.now() / 1000);
  }

  advance(ms) {
    this.offsetMs += ms;
  }

  reset() {
    this.offsetMs = 0;
  }
}

export const iso = (ms) => (ms == null ? null : new Date(ms).toISOString());
