// Rules for texts people give the service and others read.

// The first `max` characters (code points) of a text: cutting by UTF-16
// units could end it in half a surrogate pair, which has no UTF-8 form.
export function cutToLength(text, max) {
  let units = 0;
  let count = 0;
  for (const ch of text) {
    if (count === max) return text.slice(0, units);
    units += ch.length;
    count += 1;
  }
  return text;
}
