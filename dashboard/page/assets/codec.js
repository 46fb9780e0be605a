// The readers of the page's compact lists, beside their writers in C++:
// `numbers` reads what writePageNumbers writes, `texts` what writePageTexts
// writes (PageNumbers.hpp), `resultRows` the results as PageResultRows lays
// them out.
const ALPHABET = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/';
const DIGIT = new Uint8Array(128);
for (let i = 0; i < ALPHABET.length; ++i) DIGIT[ALPHABET.charCodeAt(i)] = i;
// A digit carries five bits; the sixth says that more digits follow.
const MORE = 32;
const BITS = 31;

// A list of numbers, each in base64 digits of five bits, lowest first.
export function numbers(text) {
  let n = 0;
  for (let i = 0; i < text.length; ++i) if ((DIGIT[text.charCodeAt(i)] & MORE) === 0) ++n;
  const list = new Uint32Array(n);
  let value = 0;
  let scale = 1;
  for (let i = 0, k = 0; i < text.length; ++i) {
    const digit = DIGIT[text.charCodeAt(i)];
    value += (digit & BITS) * scale;
    if (digit & MORE) {
      scale *= 32;
    } else {
      list[k++] = value;
      value = 0;
      scale = 1;
    }
  }
  return list;
}

// Texts written as one text and the length of each: at(i) is text i,
// at.count how many there are.
export function texts(text, lengths) {
  const length = numbers(lengths);
  const start = new Float64Array(length.length + 1);
  for (let i = 0; i < length.length; ++i) start[i + 1] = start[i] + length[i];
  const at = (i) => text.slice(start[i], start[i + 1]);
  at.count = length.length;
  return at;
}

// The positions of a row's fields from its start; the list of the
// artifacts it was run for follows its artifacts.
const METRIC = 0;
const VALUE = 1;
const ARTIFACTS = 2;
// A row's list of nodes holds each plus 1, 0 for the empty artifact.
export const NO_NODE = -1;

// `count` result rows from `rowsText` and the values kept apart.
export function resultRows(rowsText, bigValues, count) {
  const list = numbers(rowsText);
  const start = new Uint32Array(count + 1);
  // The position of a row's `for` field: 0 alone for the same artifacts,
  // else the count of its own plus 1 and then those.
  const forAt = (at) => at + ARTIFACTS + 1 + list[at + ARTIFACTS];
  let at = 0;
  for (let r = 0; r < count; ++r) {
    start[r] = at;
    const f = forAt(at);
    at = f + (list[f] === 0 ? 1 : list[f]);
  }
  start[count] = at;
  const nodes = (from, n) => Array.from(list.subarray(from, from + n), (v) => v + NO_NODE);
  const artifactsOf = (r) => nodes(start[r] + ARTIFACTS + 1, list[start[r] + ARTIFACTS]);
  return {
    count,
    metricOf: (r) => list[start[r] + METRIC],
    // A number, a count too large for one (a string of digits), or a list.
    valueOf: (r) => (list[start[r] + VALUE] === 0 ? bigValues[r] : list[start[r] + VALUE] - 1),
    artifactsOf,
    forOf: (r) => {
      const f = forAt(start[r]);
      return list[f] === 0 ? artifactsOf(r) : nodes(f + 1, list[f] - 1);
    },
    // Calls visit(n) for each node the row names, without making a list:
    // its artifacts, then those it was run for where they differ.
    eachNode: (r, visit) => {
      const a = start[r] + ARTIFACTS;
      for (let k = a + 1, end = a + 1 + list[a]; k < end; ++k) visit(list[k] + NO_NODE);
      const f = forAt(start[r]);
      for (let k = f + 1, end = f + list[f]; k < end; ++k) visit(list[k] + NO_NODE);
    },
  };
}
