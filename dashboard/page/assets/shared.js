// What both pages draw with: the page's data, the DOM helpers, the counts
// and values as the pages write them, a list that draws only the rows in
// view and a section built when first opened. Everything is drawn with DOM
// calls only: every text from the model goes in through text nodes or
// attribute values, never as markup, and nothing of it is evaluated; each
// stands in an element of its own that isolates its text direction (<bdi>).
export const summary = JSON.parse(document.getElementById('page-summary').textContent);
export const main = document.getElementById('page');
const ROW = 24;
// Lists of at most WHOLE rows are drawn whole, without a scroll bar of
// their own; sections of at most OPEN rows are open when the page opens.
const WHOLE = 100;
export const OPEN = 300;

// The detail, read when the browser has the whole document.
export const detailReady = new Promise((resolve) => {
  const read = () => resolve(JSON.parse(document.getElementById('page-detail').textContent));
  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', read);
  else read();
});

// ---- DOM helpers -------------------------------------------------------

// el('div', {class: 'x', title: t}, child, 'text', ...): attributes are
// set as values (no event handler names are ever passed), strings become
// text nodes.
export function el(tag, attributes, ...children) {
  const node = document.createElement(tag);
  for (const [name, value] of Object.entries(attributes || {})) {
    if (value !== undefined && value !== null && value !== false) {
      node.setAttribute(name, value === true ? '' : String(value));
    }
  }
  append(node, children);
  return node;
}

const SVG = 'http://www.w3.org/2000/svg';
export function svg(tag, attributes, ...children) {
  const node = document.createElementNS(SVG, tag);
  for (const [name, value] of Object.entries(attributes || {})) {
    node.setAttribute(name, String(value));
  }
  append(node, children);
  return node;
}

export function append(node, children) {
  for (const child of children.flat(Infinity)) {
    if (child === null || child === undefined || child === false) continue;
    node.appendChild(typeof child === 'object' ? child : document.createTextNode(String(child)));
  }
}

// A text of the model (or of a label, a path), isolated from the text
// around it, so that a direction mark in it turns nothing beside it.
export function literal(text, className) {
  return el('bdi', className ? {class: className} : {}, text);
}

// Ids, each isolated, separated by blanks.
export function idNodes(names) {
  return names.map((name, i) => (i === 0 ? literal(name) : [' ', literal(name)]));
}

// A metric's identifier, which breaks only after its dots.
export function identifier(name, className) {
  const parts = String(name).split('.');
  return el(
    'bdi',
    {class: 'identifier' + (className ? ' ' + className : '')},
    parts.map((part, i) => (i < parts.length - 1 ? [part + '.', el('wbr')] : part)),
  );
}

export function count(n, one, many) {
  return n.toLocaleString('en') + ' ' + (n === 1 ? one : many || one + 's');
}
export function aboveLimit(n) {
  return count(n, 'result') + (n === 1 ? ' above its limit' : ' above their limit');
}
// 1234 as 1.2k, for the counts written on the bars.
export function compact(n) {
  for (const [size, unit] of [
    [1e9, 'G'],
    [1e6, 'M'],
    [1e3, 'k'],
  ]) {
    if (n >= size) {
      const scaled = n / size;
      return (scaled < 10 ? Math.floor(scaled * 10) / 10 : Math.floor(scaled)) + unit;
    }
  }
  return String(n);
}

// A value as written in the data: a number, a count too large for a
// number (a string of digits), or a list of those.
export function valueText(v) {
  return Array.isArray(v) ? v.join(' ') : String(v);
}
export function compareCounts(a, b) {
  if (typeof a === 'number' && typeof b === 'number') return a - b;
  const x = String(a);
  const y = String(b);
  return x.length - y.length || (x < y ? -1 : x > y ? 1 : 0);
}
export function compareValues(a, b) {
  const x = Array.isArray(a) ? a : [a];
  const y = Array.isArray(b) ? b : [b];
  for (let i = 0; i < x.length && i < y.length; ++i) {
    const c = compareCounts(x[i], y[i]);
    if (c !== 0) return c;
  }
  return x.length - y.length;
}

// Whether a value is above `limit`: a list when one of its counts is, as
// the limits are checked.
export function isAbove(value, limit) {
  return (Array.isArray(value) ? value : [value]).some((c) => compareCounts(c, limit) > 0);
}

// The classes of a gated run's violations by their number in the data;
// 0 for a violation of a run without a baseline.
export const CLASS_NAMES = ['', 'new', 'worse', 'kept'];

// The mark of a violation's class: kept debt apart from the new and the
// worse, which fail the gate.
export function classMark(name) {
  return name ? el('span', {class: 'mark class-' + name}, name) : null;
}

// The class names of a result row above its limit: kept debt apart.
export function overClass(m, r) {
  return !m.over[r] ? '' : CLASS_NAMES[m.classOf[r]] === 'kept' ? ' kept' : ' over';
}

// ---- a scrolled list that draws only the rows in view -----------------

// Browsers cap an element's height; past this the scroll position is
// mapped onto the rows proportionally.
const MAX_SCROLL = 8000000;

export class VirtualList {
  constructor(className, drawRow) {
    this.drawRow = drawRow;
    this.count = 0;
    this.viewport = el('div', {class: 'viewport ' + className, tabindex: 0});
    this.spacer = el('div', {class: 'spacer'});
    this.viewport.appendChild(this.spacer);
    this.pending = false;
    this.viewport.addEventListener('scroll', () => this.schedule());
  }
  setCount(n) {
    this.count = n;
    this.spacer.style.height = Math.min(n * ROW, MAX_SCROLL) + 'px';
    const shown = n <= WHOLE ? Math.max(n, 1) : 24;
    this.viewport.style.height = shown * ROW + 2 + 'px';
    this.draw();
  }
  schedule() {
    if (this.pending) return;
    this.pending = true;
    requestAnimationFrame(() => {
      this.pending = false;
      this.draw();
    });
  }
  // The first row in view and the pixel offset of row `first` from the
  // spacer's top.
  position() {
    const top = this.viewport.scrollTop;
    const full = this.count * ROW;
    const height = this.viewport.clientHeight;
    if (full <= MAX_SCROLL) return {first: Math.floor(top / ROW), base: 0};
    const range = MAX_SCROLL - height;
    const at = range > 0 ? (top / range) * (full - height) : 0;
    return {first: Math.floor(at / ROW), base: top - at};
  }
  draw() {
    const {first, base} = this.position();
    const visible = Math.ceil(this.viewport.clientHeight / ROW) + 2;
    const last = Math.min(this.count, first + visible);
    const rows = [];
    for (let i = Math.max(0, first); i < last; ++i) {
      const row = this.drawRow(i);
      row.style.top = base + i * ROW + 'px';
      rows.push(row);
    }
    this.spacer.replaceChildren(...rows);
  }
  // Scrolls row `i` into view.
  reveal(i) {
    const full = this.count * ROW;
    if (full <= MAX_SCROLL) {
      const top = i * ROW;
      if (top < this.viewport.scrollTop || top + ROW > this.viewport.scrollTop + this.viewport.clientHeight) {
        this.viewport.scrollTop = Math.max(0, top - ROW * 3);
      }
    } else {
      const height = this.viewport.clientHeight;
      this.viewport.scrollTop = ((i * ROW) / (full - height)) * (MAX_SCROLL - height);
    }
    this.draw();
  }
}

// A section whose body is built from the detail the first time it is
// opened; ensure() resolves once it is built.
export function section(id, heading, open, build) {
  const details = el('details', {id: id, class: 'section'}, el('summary', {}, heading));
  let built = null;
  const ensure = () => {
    if (!built) {
      const waiting = el('p', {class: 'hint'}, 'Reading the details…');
      details.appendChild(waiting);
      built = detailReady.then((detail) => {
        waiting.remove();
        details.appendChild(build(detail));
      });
    }
    return built;
  };
  details.addEventListener('toggle', () => {
    if (details.open) ensure();
  });
  if (open) {
    details.open = true;
    ensure();
  }
  return {details, ensure};
}
