// The dashboard page's script. It stands between the page's two data
// blocks: it draws the summary (#page-summary) at once, and the detail
// (#page-detail) once the browser has read it. It draws with DOM calls
// only: every text from the model goes in through text nodes or attribute
// values, never as markup, and nothing of it is evaluated; each stands in
// an element of its own that isolates its text direction (<bdi>). Long
// lists (the hierarchy, the results, the errors) draw only the rows in view.
(function () {
  'use strict';
  const {numbers, texts, resultRows, NO_NODE: NONE} = pageCodec;
  const summary = JSON.parse(document.getElementById('page-summary').textContent);
  const main = document.getElementById('page');
  const ROW = 24;
  // Lists of at most WHOLE rows are drawn whole, without a scroll bar of
  // their own; sections of at most OPEN rows are open when the page opens.
  const WHOLE = 100;
  const OPEN = 300;

  // The detail, read when the browser has the whole document.
  const detailReady = new Promise((resolve) => {
    const read = () => resolve(JSON.parse(document.getElementById('page-detail').textContent));
    if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', read);
    else read();
  });

  // ---- DOM helpers -------------------------------------------------------

  // el('div', {class: 'x', title: t}, child, 'text', ...): attributes are
  // set as values (no event handler names are ever passed), strings become
  // text nodes.
  function el(tag, attributes, ...children) {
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
  function svg(tag, attributes, ...children) {
    const node = document.createElementNS(SVG, tag);
    for (const [name, value] of Object.entries(attributes || {})) {
      node.setAttribute(name, String(value));
    }
    append(node, children);
    return node;
  }

  function append(node, children) {
    for (const child of children.flat(Infinity)) {
      if (child === null || child === undefined || child === false) continue;
      node.appendChild(typeof child === 'object' ? child : document.createTextNode(String(child)));
    }
  }

  // A text of the model (or of a label, a path), isolated from the text
  // around it, so that a direction mark in it turns nothing beside it.
  function literal(text, className) {
    return el('bdi', className ? {class: className} : {}, text);
  }

  // Ids, each isolated, separated by blanks.
  function idNodes(names) {
    return names.map((name, i) => (i === 0 ? literal(name) : [' ', literal(name)]));
  }

  // A metric's identifier, which breaks only after its dots.
  function identifier(name, className) {
    const parts = String(name).split('.');
    return el('bdi', {class: 'identifier' + (className ? ' ' + className : '')},
      parts.map((part, i) => (i < parts.length - 1 ? [part + '.', el('wbr')] : part)));
  }

  function count(n, one, many) {
    return n.toLocaleString('en') + ' ' + (n === 1 ? one : many || one + 's');
  }
  function aboveLimit(n) {
    return count(n, 'result') + (n === 1 ? ' above its limit' : ' above their limit');
  }
  // 1234 as 1.2k, for the counts written on the bars.
  function compact(n) {
    for (const [size, unit] of [[1e9, 'G'], [1e6, 'M'], [1e3, 'k']]) {
      if (n >= size) {
        const scaled = n / size;
        return (scaled < 10 ? Math.floor(scaled * 10) / 10 : Math.floor(scaled)) + unit;
      }
    }
    return String(n);
  }

  // A value as written in the data: a number, a count too large for a
  // number (a string of digits), or a list of those.
  function valueText(v) {
    return Array.isArray(v) ? v.join(' ') : String(v);
  }
  function compareCounts(a, b) {
    if (typeof a === 'number' && typeof b === 'number') return a - b;
    const x = String(a);
    const y = String(b);
    return x.length - y.length || (x < y ? -1 : x > y ? 1 : 0);
  }
  function compareValues(a, b) {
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
  function isAbove(value, limit) {
    return (Array.isArray(value) ? value : [value]).some((c) => compareCounts(c, limit) > 0);
  }

  // ---- a scrolled list that draws only the rows in view -----------------

  // Browsers cap an element's height; past this the scroll position is
  // mapped onto the rows proportionally.
  const MAX_SCROLL = 8000000;

  class VirtualList {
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
  function section(id, heading, open, build) {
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

  // ---- the run page: the summary ----------------------------------------

  function runPage() {
    const metrics = summary.metrics;
    document.title = 'qd-dashboard: ' + summary.title;
    main.appendChild(el('header', {}, el('h1', {}, 'Metrics of ', literal(summary.title, 'model'))));
    main.appendChild(
      el('p', {class: 'summary', id: 'summary'},
        el('span', {}, count(summary.artifacts, 'artifact')),
        el('span', {}, count(summary.results, 'result') + ' of ' + count(metrics.length, 'metric')),
        summary.errors === 0
          ? el('span', {class: 'ok'}, 'no errors')
          : el('a', {class: 'bad', href: '#errors'}, count(summary.errors, 'run') + ' raised'),
        !summary.limited ? null
          : summary.violations === 0 ? el('span', {class: 'ok', id: 'limits'}, 'all within their limits')
          : el('span', {class: 'bad', id: 'limits'}, aboveLimit(summary.violations))));

    // The detail, decoded once for every section.
    const model = detailReady.then(decode);
    const table = resultsSection(model);
    const tree = hierarchySection(model);
    const goTo = async (metric, row, node) => {
      await Promise.all([node === null ? null : tree.reveal(node), table.showRow(metric, row)]);
      (node === null ? table.section : tree.section).details.scrollIntoView();
    };
    main.appendChild(metricCards(table, goTo));
    if (summary.errors > 0) main.appendChild(errorsSection(model));
    main.appendChild(tree.section.details);
    main.appendChild(table.section.details);
    tree.setTable(table);
  }

  function metricCards(table, goTo) {
    const cards = el('div', {class: 'cards', id: 'metrics'});
    summary.metrics.forEach((m, i) => {
      const v = m.values;
      const range = v.min === null ? (m.lists ? count(m.lists, 'list') : 'no values')
        : compareCounts(v.min, v.max) === 0 ? 'all ' + v.min : v.min + ' to ' + v.max;
      const show = el('button', {class: 'show', type: 'button', title: 'Show the results of ' + m.name},
        identifier(m.name, 'metric'));
      show.addEventListener('click', () => table.showMetric(i));
      cards.appendChild(el('div', {class: 'card'},
        show,
        el('span', {class: 'figures'}, count(m.results, 'result') + ', ' + range),
        m.errors ? el('span', {class: 'bad'}, count(m.errors, 'error')) : null,
        m.limit === null ? null
          : m.violations === 0 ? el('span', {class: 'ok limit'}, 'within its limit ' + m.limit)
          : el('span', {class: 'bad limit'}, aboveLimit(m.violations) + ' ' + m.limit),
        worstList(m, i, goTo),
        distribution(v, m.limit)));
    });
    return cards;
  }

  // The metric's worst results, each leading to its node and its row.
  function worstList(m, metric, goTo) {
    if (m.worst.length === 0) return null;
    const list = el('ol', {class: 'worst', 'aria-label': 'The highest values'});
    for (const [row, value, node, id, address] of m.worst) {
      const over = m.limit !== null && isAbove(value, m.limit);
      const button = el('button', {type: 'button', class: 'worst-entry' + (over ? ' over' : ''),
        title: 'Show it in the hierarchy and the results'},
        el('span', {class: 'worst-value'}, valueText(value)),
        id === null ? el('span', {class: 'worst-id'}, 'the empty artifact') : literal(id, 'worst-id'),
        address === null || address === '' ? null : literal(address, 'worst-address'));
      button.addEventListener('click', () => goTo(metric, row, node));
      list.appendChild(el('li', {}, button));
    }
    return list;
  }

  // Bars of how many results have each value (or range of values), the
  // count on each; those above `limit` in red and the limit drawn as a
  // line; the bar of the greatest value marked. Where a linear height
  // would flatten a bar of few results, the heights are on a log scale,
  // and the chart says so; no bar of a result is lower than MIN_BAR.
  function distribution(values, limit) {
    const bars = values.bars;
    if (bars.length === 0) return null;
    const W = 230;
    const H = 56;
    const MIN_BAR = 3;
    const step = Math.min(W / bars.length, 36);
    const upright = step < 18;
    // Room above the bars for their counts, and for the limit's label.
    const top = (upright ? 22 : 12) + (limit !== null ? 11 : 0);
    const counts = bars.map((b) => b[2]);
    const most = Math.max(...counts);
    const least = Math.min(...counts.filter((c) => c > 0));
    const log = least * 20 < most;
    const height = (c) => (c === 0 ? 0
      : Math.max(MIN_BAR, (log ? Math.log(c + 1) / Math.log(most + 1) : c / most) * H));
    const label = (b) => (compareCounts(b[0], b[1]) === 0 ? String(b[0]) : b[0] + '–' + b[1]);
    const below = log ? 41 : 28;
    const picture = svg('svg', {class: 'chart', viewBox: `0 0 ${W} ${top + H + below}`, width: W,
      height: top + H + below, role: 'img'});
    picture.appendChild(svg('title', {}, 'How many results have each value' + (log ? ' (log scale)' : '')));
    // The bar of the greatest value is the last.
    const base = top + H;
    bars.forEach((b, i) => {
      const h = height(b[2]);
      const x = i * step + 1;
      const isMax = i === bars.length - 1;
      const over = limit !== null && compareCounts(b[1], limit) > 0;
      picture.appendChild(svg('rect', {x, y: base - h, width: Math.max(1, step - 2), height: h,
        class: 'bar' + (over ? ' over' : '') + (isMax ? ' max' : '')},
        svg('title', {}, `${label(b)}: ${count(b[2], 'result')}`)));
      if (b[2] === 0) return;
      const cx = x + (step - 2) / 2;
      picture.appendChild(upright
        ? svg('text', {class: 'count', transform: `translate(${cx + 3},${base - h - 2}) rotate(-90)`}, compact(b[2]))
        : svg('text', {class: 'count', x: cx, y: base - h - 2, 'text-anchor': 'middle'}, compact(b[2])));
    });
    picture.appendChild(svg('line', {class: 'baseline', x1: 0, x2: bars.length * step, y1: base, y2: base}));
    if (limit !== null) {
      const x = limitPosition(bars, limit, step);
      picture.appendChild(svg('line', {class: 'limit-line', x1: x, x2: x, y1: 2, y2: base}));
      picture.appendChild(svg('text', {class: 'axis limit-label', x: Math.min(x + 2, W - 2), y: 9,
        'text-anchor': x + 2 > W - 40 ? 'end' : 'start'}, 'limit ' + limit));
    }
    // Each bar's values while they are few, else those of the first and
    // the last, kept within the chart.
    if (bars.length <= 8) {
      bars.forEach((b, i) => picture.appendChild(svg('text', {x: i * step + step / 2, y: base + 12, class: 'axis',
        'text-anchor': 'middle'}, label(b))));
    } else {
      picture.appendChild(svg('text', {x: 0, y: base + 12, class: 'axis'}, label(bars[0])));
      picture.appendChild(svg('text', {x: bars.length * step, y: base + 12, class: 'axis', 'text-anchor': 'end'},
        label(bars[bars.length - 1])));
    }
    picture.appendChild(svg('text', {x: Math.max(bars.length * step, 48), y: base + 25, class: 'axis max-label',
      'text-anchor': 'end'}, 'max ' + values.max));
    if (log) picture.appendChild(svg('text', {x: 0, y: base + 38, class: 'axis scale'}, 'heights: log scale'));
    return picture;
  }

  // Where the values above `limit` begin along the bars.
  function limitPosition(bars, limit, step) {
    for (let i = 0; i < bars.length; ++i) {
      const [low, high] = bars[i];
      if (compareCounts(low, limit) > 0) return i * step;
      if (compareCounts(high, limit) > 0) {
        const within = (Number(limit) - Number(low) + 1) / (Number(high) - Number(low) + 1);
        return (i + within) * step;
      }
    }
    return bars.length * step;
  }

  // ---- the run page: the detail -----------------------------------------

  // The detail's lists as the writer lays them out: see RunPage.
  function decode(d) {
    const id = texts(d.idText, d.idLengths);
    const rows = resultRows(d.rows, d.bigValues, summary.results);
    const layers = (list) => Int32Array.from(numbers(list), (v) => v - 1);
    const m = {
      nodeCount: id.count,
      artifactCount: summary.artifacts,
      id,
      address: texts(d.addressText, d.addressLengths),
      types: numbers(d.types),
      typeNames: d.typeNames,
      depth: layers(d.depth),
      breadth: layers(d.breadth),
      edges: numbers(d.edges),
      kinds: numbers(d.kinds),
      loose: numbers(d.loose),
      code: numbers(d.code),
      overRows: numbers(d.over),
      over: new Uint8Array(summary.results),
      texts: d.texts,
      roots: d.roots.filter((n) => n !== null),
      references: new Uint8Array(id.count),
      errors: d.errors,
      resultCount: summary.results,
      metricOf: rows.metricOf,
      valueOf: rows.valueOf,
      artifactsOf: rows.artifactsOf,
      forOf: rows.forOf,
      eachNode: rows.eachNode,
      // The node a result is about: the first artifact it carries, else
      // the first it was run for.
      subjectOf: (r) => {
        const a = rows.artifactsOf(r);
        if (a.length > 0) return a[0];
        const f = rows.forOf(r);
        return f.length > 0 ? f[0] : NONE;
      },
      names: (list) => Array.from(list || [], (n) => (n === NONE || n === null ? 'null' : id(n))),
    };
    m.idList = (list) => m.names(list).join(' ');
    for (const n of numbers(d.references)) m.references[n] = 1;
    for (const r of m.overRows) m.over[r] = 1;
    return m;
  }

  function errorsSection(model) {
    const heading = el('span', {class: 'bad'}, 'Errors (' + summary.errors.toLocaleString('en') + ')');
    return section('errors', heading, true, () => {
      const body = el('div', {class: 'body'});
      model.then((m) => {
        const list = new VirtualList('errors-list', (i) => {
          const e = m.errors[i];
          const names = m.names(e[1]);
          return el('div', {class: 'row error-row', role: 'row'},
            el('span', {class: 'c-metric', role: 'cell'}, identifier(summary.metrics[e[0]].name)),
            el('span', {class: 'c-for', role: 'cell', title: names.join(' ')}, idNodes(names)),
            el('span', {class: 'c-message', role: 'cell', title: e[2]}, literal(e[2])));
        });
        body.appendChild(list.viewport);
        requestAnimationFrame(() => list.setCount(m.errors.length));
      });
      return body;
    }).details;
  }

  // ---- the hierarchy ------------------------------------------------------

  // The numbers 0 .. count - 1 grouped by the node keyOf(i), each as
  // valueOf(i): those of node n are items[start[n]] .. items[start[n + 1] - 1],
  // in their order.
  function groupByNode(nodeCount, count, keyOf, valueOf) {
    const start = new Uint32Array(nodeCount + 1);
    for (let i = 0; i < count; ++i) start[keyOf(i) + 1] += 1;
    for (let n = 0; n < nodeCount; ++n) start[n + 1] += start[n];
    const items = new Uint32Array(count);
    const fill = start.slice(0, nodeCount);
    for (let i = 0; i < count; ++i) items[fill[keyOf(i)]++] = valueOf(i);
    return {start, items};
  }

  // Children by source node, in relationship order: those of node n are
  // the edges childEdge[start[n]] .. childEdge[start[n + 1] - 1].
  function childIndex(m) {
    const {start, items} = groupByNode(m.nodeCount, m.edges.length / 2, (e) => m.edges[2 * e], (e) => e);
    const kind = new Map();
    for (let i = 0; i < m.kinds.length; i += 2) kind.set(m.kinds[i], m.kinds[i + 1]);
    return {start, childEdge: items, kind, loose: new Set(m.loose)};
  }

  // What the roots reach: for each node the edge it was first reached by
  // (-1 for a root, -2 for none), and the artifacts no route reaches.
  function reach(m, index) {
    const {start, childEdge} = index;
    const firstEdge = new Int32Array(m.nodeCount).fill(-2);
    const queue = [];
    for (const n of m.roots) {
      firstEdge[n] = -1;
      queue.push(n);
    }
    for (let q = 0; q < queue.length; ++q) {
      const n = queue[q];
      for (let k = start[n]; k < start[n + 1]; ++k) {
        const d = m.edges[2 * childEdge[k] + 1];
        if (firstEdge[d] === -2) {
          firstEdge[d] = childEdge[k];
          queue.push(d);
        }
      }
    }
    const others = [];
    for (let n = 0; n < m.artifactCount; ++n) if (firstEdge[n] === -2) others.push(n);
    return {firstEdge, others};
  }

  // Marks of the nodes: a result above its limit (OVER) or an error (ERROR)
  // of the node itself, and the same of any node below it.
  const OVER = 1;
  const ERROR = 2;
  function nodeMarks(m) {
    const own = new Uint8Array(m.nodeCount);
    for (const r of m.overRows) {
      const n = m.subjectOf(r);
      if (n !== NONE) own[n] |= OVER;
    }
    for (const e of m.errors) for (const n of e[1]) if (n !== null) own[n] |= ERROR;
    const below = new Uint8Array(m.nodeCount);
    if (m.overRows.length === 0 && m.errors.length === 0) return {own, below};
    // Up through the parents, each node entered at most once per mark.
    const {start, items: parent} = groupByNode(m.nodeCount, m.edges.length / 2, (e) => m.edges[2 * e + 1],
      (e) => m.edges[2 * e]);
    const queue = [];
    for (let n = 0; n < m.nodeCount; ++n) if (own[n]) queue.push(n);
    for (let q = 0; q < queue.length; ++q) {
      const n = queue[q];
      const marks = own[n] | below[n];
      for (let k = start[n]; k < start[n + 1]; ++k) {
        const p = parent[k];
        if ((below[p] | marks) !== below[p]) {
          below[p] |= marks;
          queue.push(p);
        }
      }
    }
    return {own, below};
  }

  // The results that name each node (among their artifacts or those they
  // were run for), made on the first look at a node's details.
  function resultIndex(m) {
    const seen = new Uint32Array(m.nodeCount);
    const start = new Uint32Array(m.nodeCount + 1);
    let row = 0;
    let fill = null;
    const name = (n) => {
      if (n !== NONE && seen[n] !== row + 1) {
        seen[n] = row + 1;
        fill(n, row);
      }
    };
    const visit = (f) => {
      seen.fill(0);
      fill = f;
      for (row = 0; row < m.resultCount; ++row) m.eachNode(row, name);
    };
    visit((n) => ++start[n + 1]);
    for (let n = 0; n < m.nodeCount; ++n) start[n + 1] += start[n];
    const rows = new Uint32Array(start[m.nodeCount]);
    const at = start.slice(0, m.nodeCount);
    visit((n, r) => {
      rows[at[n]++] = r;
    });
    return (n) => rows.subarray(start[n], start[n + 1]);
  }

  // The hierarchy, open when the page opens for a small model and then
  // unfolded as far as OPEN rows go.
  function hierarchySection(model) {
    let tree = null;
    let table = null;
    const s = section('hierarchy', 'Hierarchy', summary.artifacts <= OPEN, () => {
      const body = el('div', {class: 'body'});
      tree = model.then((m) => {
        const built = buildTree(m, body, table);
        if (m.nodeCount <= OPEN && summary.artifacts <= OPEN) built.unfoldAll(OPEN);
        return built;
      });
      return body;
    });
    return {
      section: s,
      setTable(t) {
        table = t;
      },
      async reveal(node) {
        s.details.open = true;
        await s.ensure();
        (await tree).reveal(node);
      },
    };
  }

  // The tree's rows as they stand: an entry is a node where it stands in
  // the tree (a node under two parents has an entry under each), open or
  // folded; the artifacts that no route from a root reaches are listed
  // after the roots, under one entry of their own.
  class TreeEntries {
    constructor(m, index, reached) {
      this.m = m;
      this.index = index;
      this.reached = reached;
      this.visible = m.roots.map((n) => this.entry(n, 0, -1, null));
      if (reached.others.length > 0) {
        this.visible.push({node: NONE, level: 0, edge: -1, parent: null, open: false, others: true});
      }
    }
    entry(node, level, edge, parent) {
      let cycle = false;
      for (let p = parent; p; p = p.parent) if (p.node === node) cycle = true;
      return {node, level, edge, parent, open: false, cycle};
    }
    childCount(e) {
      if (e.others) return this.reached.others.length;
      return e.cycle ? 0 : this.index.start[e.node + 1] - this.index.start[e.node];
    }
    childrenOf(e) {
      if (e.others) return this.reached.others.map((n) => this.entry(n, 1, -1, null));
      const {start, childEdge} = this.index;
      const list = [];
      for (let k = start[e.node]; k < start[e.node + 1]; ++k) {
        const edge = childEdge[k];
        list.push(this.entry(this.m.edges[2 * edge + 1], e.level + 1, edge, e));
      }
      return list;
    }
    open(e) {
      const i = this.visible.indexOf(e);
      if (i < 0 || e.open) return;
      const children = this.childrenOf(e);
      // Spliced in slices: a spread of a very long list overflows the stack.
      for (let at = 0; at < children.length; at += 10000) {
        this.visible.splice(i + 1 + at, 0, ...children.slice(at, at + 10000));
      }
      e.open = true;
    }
    fold(e) {
      const i = this.visible.indexOf(e);
      if (i < 0 || !e.open) return;
      let end = i + 1;
      while (end < this.visible.length && this.visible[end].level > e.level) ++end;
      this.visible.splice(i + 1, end - i - 1);
      e.open = false;
    }
    // Unfolds from the top while the tree stays within `rows` rows.
    unfoldAll(rows) {
      for (let i = 0; i < this.visible.length; ++i) {
        const e = this.visible[i];
        const n = e.open ? 0 : this.childCount(e);
        if (n === 0) continue;
        if (this.visible.length + n > rows) break;
        this.open(e);
      }
    }
    // Unfolds the route by which the roots first reach `node`; the index of
    // its entry, -1 where the tree does not hold it.
    openRoute(node) {
      const {firstEdge} = this.reached;
      const edges = this.m.edges;
      const visible = this.visible;
      if (firstEdge[node] === -2) {
        const others = visible.findIndex((e) => e.others);
        if (others < 0) return -1;
        this.open(visible[others]);
        return visible.findIndex((e, i) => i > others && e.level === 1 && e.node === node);
      }
      const route = [];
      for (let n = node; firstEdge[n] >= 0; n = edges[2 * firstEdge[n]]) route.unshift(firstEdge[n]);
      const root = route.length > 0 ? edges[2 * route[0]] : node;
      let at = visible.findIndex((e) => e.level === 0 && e.node === root);
      for (const edge of route) {
        if (at < 0) return -1;
        const e = visible[at];
        this.open(e);
        at = visible.findIndex((c, i) => i > at && c.parent === e && c.edge === edge);
      }
      return at;
    }
  }

  function buildTree(m, body, table) {
    const index = childIndex(m);
    const reached = reach(m, index);
    const entries = new TreeEntries(m, index, reached);
    const marks = nodeMarks(m);
    let othersMarks = 0;
    for (const n of reached.others) othersMarks |= marks.own[n] | marks.below[n];
    const about = {kind: index.kind, loose: index.loose, marks, othersCount: reached.others.length, othersMarks};
    const detail = nodeDetail(m, table);
    let selected = null;
    const select = (e) => {
      selected = e;
      detail.show(e.node);
      list.draw();
    };
    const list = new VirtualList('tree', (i) => {
      const e = entries.visible[i];
      const row = treeRow(m, e, entries.childCount(e) > 0, about);
      if (selected === e) row.classList.add('selected');
      const button = row.querySelector('button.toggle');
      if (button) {
        button.addEventListener('click', (event) => {
          event.stopPropagation();
          if (e.open) entries.fold(e);
          else entries.open(e);
          list.setCount(entries.visible.length);
        });
      }
      if (!e.others) row.addEventListener('click', () => select(e));
      return row;
    });

    append(body, [
      el('p', {class: 'hint'}, 'Each node shows its type, address and layer depth and breadth; ',
        el('span', {class: 'mark reference'}, 'reference'),
        ' marks a reference to another model, walked through and not counted as a layer; ',
        el('span', {class: 'mark bad'}, 'above its limit'), ' and ', el('span', {class: 'mark bad'}, 'error'),
        ' mark a node’s own results and errors, ', el('span', {class: 'mark below'}, 'below: …'),
        ' those of nodes under a folded one.'),
      el('div', {class: 'tree-panes'}, list.viewport, detail.element)]);
    requestAnimationFrame(() => list.setCount(entries.visible.length));

    return {
      unfoldAll(rows) {
        entries.unfoldAll(rows);
        list.setCount(entries.visible.length);
      },
      // Shows `node` in the tree, selected and in view, and its details.
      reveal(node) {
        const at = entries.openRoute(node);
        list.setCount(entries.visible.length);
        if (at < 0) {
          detail.show(node);
          return;
        }
        select(entries.visible[at]);
        list.reveal(at);
      },
    };
  }

  // One row of the tree: the node's id, type, address, layers and marks.
  function treeRow(m, e, hasChildren, about) {
    const row = el('div', {class: 'row tree-row', role: 'treeitem', 'aria-level': e.level + 1,
      'aria-expanded': hasChildren ? String(e.open) : null});
    row.style.paddingLeft = 0.4 + e.level * 1.25 + 'em';
    row.appendChild(hasChildren
      ? el('button', {class: 'toggle', type: 'button', 'aria-expanded': String(e.open),
        title: e.open ? 'Fold' : 'Unfold'}, e.open ? '▾' : '▸')
      : el('span', {class: 'toggle-space'}));
    const below = (marks) => (e.open || !marks ? null : el('span', {class: 'mark below'}, 'below: ' +
      [marks & OVER ? 'above a limit' : null, marks & ERROR ? 'errors' : null].filter(Boolean).join(', ')));
    if (e.others) {
      append(row, [el('span', {class: 'tree-others'}, count(about.othersCount, 'artifact') + ' outside the hierarchy'),
        below(about.othersMarks)]);
      return row;
    }
    const n = e.node;
    const isItem = n >= m.artifactCount;
    const reference = m.references[n] === 1;
    const own = about.marks.own[n];
    const layer = (v) => (v === NONE ? '-' : String(v));
    if (own & OVER) row.classList.add('over');
    if (own & ERROR) row.classList.add('error');
    append(row, [
      literal(m.id(n), 'tree-id' + (reference ? ' reference' : '')),
      isItem ? el('span', {class: 'mark'}, 'item') : literal(m.typeNames[m.types[n]], 'tree-type'),
      isItem ? null : literal(m.address(n), 'tree-address'),
      reference ? el('span', {class: 'mark reference'}, 'reference') : null,
      m.depth[n] !== NONE ? el('span', {class: 'layers'}, 'depth ' + m.depth[n] + ', breadth ' + layer(m.breadth[n]))
        : m.breadth[n] !== NONE ? [el('span', {class: 'layers'}, 'breadth ' + m.breadth[n]),
          el('span', {class: 'mark unreached'}, 'no depth run reached it')]
        : null,
      e.edge >= 0 && about.kind.has(e.edge) ? el('span', {class: 'mark'}, 'kind ' + about.kind.get(e.edge)) : null,
      e.edge >= 0 && about.loose.has(e.edge) ? el('span', {class: 'mark loose'}, 'not connected') : null,
      e.cycle ? el('span', {class: 'mark'}, 'cycle') : null,
      own & OVER ? el('span', {class: 'mark bad'}, 'above its limit') : null,
      own & ERROR ? el('span', {class: 'mark bad'}, 'error') : null,
      below(about.marks.below[n]),
    ]);
    row.title = m.id(n);
    return row;
  }

  // The panel of the selected node: its type, address, layers, results
  // and code.
  function nodeDetail(m, table) {
    const element = el('div', {class: 'node-detail', id: 'node-detail'}, 'Select a node to see its details.');
    const code = new Map();
    for (let i = 0; i < m.code.length; i += 2) code.set(m.code[i], m.code[i + 1]);
    let resultsOf = null;
    const layer = (v) => (v === NONE ? '-' : String(v));
    const SHOWN = 12;
    const show = (n) => {
      resultsOf = resultsOf || resultIndex(m);
      const rows = resultsOf(n);
      const isItem = n >= m.artifactCount;
      const all = el('button', {type: 'button', class: 'link'}, 'Show its ' + count(rows.length, 'result'));
      all.addEventListener('click', () => table.showArtifact(m.id(n)));
      const text = code.has(n) ? m.texts[code.get(n)] : null;
      element.replaceChildren();
      append(element, [
        el('h3', {}, literal(m.id(n))),
        el('dl', {},
          el('dt', {}, 'type'), el('dd', {}, isItem ? 'item (not an artifact)' : literal(m.typeNames[m.types[n]])),
          isItem ? null : [el('dt', {}, 'address'), el('dd', {}, literal(m.address(n)))],
          el('dt', {}, 'layer depth'),
          el('dd', {}, m.references[n] ? 'reference: walked through, not a layer'
            : m.depth[n] === NONE && m.breadth[n] !== NONE ? 'none: no depth run reached it' : layer(m.depth[n])),
          el('dt', {}, 'layer breadth'), el('dd', {}, layer(m.breadth[n]))),
        rows.length === 0 ? el('p', {}, 'No result names it.') : [
          el('ul', {class: 'node-results'}, Array.from(rows.subarray(0, SHOWN), (r) =>
            el('li', {class: m.over[r] ? 'over' : null}, identifier(summary.metrics[m.metricOf(r)].name), ' ',
              el('span', {class: 'c-value'}, valueText(m.valueOf(r)))))),
          all],
        text !== null ? [el('h4', {}, 'Code'), el('pre', {class: 'code'}, literal(text))] : null]);
    };
    return {element, show};
  }

  // ---- the results table --------------------------------------------------

  // The results table; showMetric, showArtifact and showRow open it.
  function resultsSection(model) {
    let api = null;
    const s = section('results', 'Results (' + summary.results.toLocaleString('en') + ')',
      summary.results <= OPEN, () => {
        const body = el('div', {class: 'body'});
        api = model.then((m) => buildTable(m, body));
        return body;
      });
    const open = async () => {
      s.details.open = true;
      await s.ensure();
      return api;
    };
    return {
      section: s,
      async showMetric(metric) {
        (await open()).setMetric(metric);
        s.details.scrollIntoView();
      },
      async showArtifact(id) {
        (await open()).setArtifact(id, true);
        s.details.scrollIntoView();
      },
      async showRow(metric, row) {
        (await open()).showRow(metric, row);
      },
    };
  }

  // The rows that pass the filters, in their order.
  function pickRows(m, filter) {
    let matches = null;
    if (filter.artifact !== '') {
      matches = new Uint8Array(m.nodeCount);
      const q = filter.artifact.toLowerCase();
      for (let n = 0; n < m.nodeCount; ++n) {
        const id = m.id(n);
        if (filter.wholeId ? id === filter.artifact : id.toLowerCase().includes(q)) matches[n] = 1;
      }
    }
    const names = (list) => {
      for (const n of list) if (n !== NONE && matches[n]) return true;
      return false;
    };
    const picked = [];
    for (let r = 0; r < m.resultCount; ++r) {
      if (filter.metric >= 0 && m.metricOf(r) !== filter.metric) continue;
      if (filter.onlyOver && !m.over[r]) continue;
      if (matches && !names(m.artifactsOf(r)) && !names(m.forOf(r))) continue;
      picked.push(r);
    }
    return picked;
  }

  // The comparisons of the columns; the values compare within each metric,
  // the metrics in the cards' order.
  function rowComparisons(m, metrics) {
    const keys = {};
    const metricRank = new Uint32Array(metrics.length);
    metrics.map((name, i) => [name, i]).sort((a, b) => (a[0] < b[0] ? -1 : a[0] > b[0] ? 1 : 0))
      .forEach(([, i], rank) => {
        metricRank[i] = rank;
      });
    // Sort keys of the id columns, made when first sorted by them.
    const textKey = (name, of) => (a, b) => {
      const k = keys[name] || (keys[name] = Array.from({length: m.resultCount}, (_, r) => m.idList(of(r))));
      return k[a] < k[b] ? -1 : k[a] > k[b] ? 1 : 0;
    };
    return {
      metric: {key: (a, b) => metricRank[m.metricOf(a)] - metricRank[m.metricOf(b)]},
      value: {group: (a, b) => m.metricOf(a) - m.metricOf(b), key: (a, b) => compareValues(m.valueOf(a), m.valueOf(b))},
      artifacts: {key: textKey('artifacts', m.artifactsOf)},
      for: {key: textKey('for', m.forOf)},
    };
  }

  function sortRows(rows, comparison, descending) {
    const group = comparison.group || (() => 0);
    const key = comparison.key;
    rows.sort(descending ? (a, b) => group(a, b) || key(b, a) || a - b : (a, b) => group(a, b) || key(a, b) || a - b);
  }

  function resultRow(m, r, metrics, highlighted) {
    const artifacts = m.names(m.artifactsOf(r));
    const forIds = m.names(m.forOf(r));
    return el('div', {class: 'row result-row' + (m.over[r] ? ' over' : '') + (r === highlighted ? ' selected' : ''),
      role: 'row'},
      el('span', {class: 'c-metric', role: 'cell'}, identifier(metrics[m.metricOf(r)])),
      el('span', {class: 'c-value', role: 'cell'}, valueText(m.valueOf(r))),
      el('span', {class: 'c-artifacts', role: 'cell', title: artifacts.join(' ')}, idNodes(artifacts)),
      el('span', {class: 'c-for', role: 'cell', title: forIds.join(' ')}, idNodes(forIds)));
  }

  // The filters above the table, each change given to `changed`; set()
  // shows a filter chosen elsewhere.
  function tableToolbar(metrics, filter, changed) {
    const metricSelect = el('select', {id: 'metric-filter', 'aria-label': 'metric'},
      el('option', {value: '-1'}, 'every metric'),
      metrics.map((name, i) => el('option', {value: String(i)}, name)));
    const artifactInput = el('input', {id: 'artifact-filter', type: 'search', placeholder: 'artifact id',
      'aria-label': 'artifact'});
    const wholeBox = el('input', {id: 'whole-id', type: 'checkbox'});
    const overBox = el('input', {id: 'only-over', type: 'checkbox'});
    const shown = el('span', {class: 'shown', id: 'shown'});
    let typing = null;
    artifactInput.addEventListener('input', () => {
      clearTimeout(typing);
      typing = setTimeout(() => {
        filter.artifact = artifactInput.value;
        changed();
      }, 150);
    });
    overBox.addEventListener('change', () => {
      filter.onlyOver = overBox.checked;
      changed();
    });
    wholeBox.addEventListener('change', () => {
      filter.wholeId = wholeBox.checked;
      changed();
    });
    metricSelect.addEventListener('change', () => {
      filter.metric = Number(metricSelect.value);
      changed();
    });
    const element = el('div', {class: 'toolbar'},
      el('label', {}, 'Metric ', metricSelect),
      el('label', {}, 'Artifact ', artifactInput),
      el('label', {}, wholeBox, ' whole id'),
      summary.limited ? el('label', {}, overBox, ' only above their limits') : null,
      shown);
    return {
      element,
      shown,
      set(values) {
        Object.assign(filter, values);
        metricSelect.value = String(filter.metric);
        artifactInput.value = filter.artifact;
        wholeBox.checked = filter.wholeId;
      },
    };
  }

  // The column heads, each a button that sorts by it (again: the other
  // way); by value, the highest first.
  function sortHeader(columns, sort, changed) {
    const header = el('div', {class: 'row head', role: 'row'});
    const buttons = columns.map((key) => {
      const b = el('button', {type: 'button', class: 'c-' + key, 'data-key': key}, key);
      b.addEventListener('click', () => {
        sort.descending = sort.key === key ? !sort.descending : key === 'value';
        sort.key = key;
        changed();
      });
      header.appendChild(el('span', {role: 'columnheader', class: 'c-' + key}, b));
      return b;
    });
    const refresh = () => {
      for (const b of buttons) {
        const key = b.getAttribute('data-key');
        b.parentNode.setAttribute('aria-sort', key !== sort.key ? 'none' : sort.descending ? 'descending' : 'ascending');
        b.textContent = key + (key !== sort.key ? '' : sort.descending ? ' ▼' : ' ▲');
      }
    };
    return {header, refresh};
  }

  function buildTable(m, body) {
    const metrics = summary.metrics.map((x) => x.name);
    const comparisons = rowComparisons(m, metrics);
    const filter = {metric: -1, artifact: '', wholeId: false, onlyOver: false};
    const sort = {key: null, descending: false};
    let order = null; // the rows shown, in their order
    let highlighted = -1;

    const list = new VirtualList('results-list', (i) => resultRow(m, order[i], metrics, highlighted));
    const update = () => {
      order = pickRows(m, filter);
      if (sort.key) sortRows(order, comparisons[sort.key], sort.descending);
      head.refresh();
      toolbar.shown.textContent = order.length === m.resultCount
        ? 'all ' + count(m.resultCount, 'row')
        : order.length.toLocaleString('en') + ' of ' + count(m.resultCount, 'row');
      list.viewport.scrollTop = 0;
      list.setCount(order.length);
    };
    const toolbar = tableToolbar(metrics, filter, update);
    const head = sortHeader(['metric', 'value', 'artifacts', 'for'], sort, update);
    append(body, [toolbar.element, el('div', {class: 'table', role: 'table'}, head.header, list.viewport)]);
    requestAnimationFrame(update);
    const setMetric = (metric) => {
      toolbar.set({metric, artifact: ''});
      update();
    };
    return {
      setMetric,
      setArtifact(id, whole) {
        toolbar.set({artifact: id, wholeId: whole});
        update();
      },
      // The metric's rows, highest first, with row `row` marked and in view.
      showRow(metric, row) {
        sort.key = 'value';
        sort.descending = true;
        highlighted = row;
        setMetric(metric);
        list.reveal(Math.max(0, order.indexOf(row)));
      },
    };
  }

  // ---- the history page ------------------------------------------------

  // A run's name on the page: its label, else its number.
  const runName = (run) => (run.label !== '' ? run.label : '#' + run.run);

  function historyPage() {
    const runs = summary.runs;
    document.title = 'qd-dashboard history: ' + summary.title;
    main.appendChild(el('header', {}, el('h1', {}, 'History of ', literal(summary.title, 'model'))));
    const d = summary.difference;
    const byRun = new Map(runs.map((r) => [r.run, r]));
    const name = (run) => literal(runName(run));
    const last = runs[runs.length - 1];
    main.appendChild(el('p', {class: 'summary', id: 'summary'},
      el('span', {}, count(runs.length, 'run')),
      runs.length > 0 ? el('span', {}, 'from ', name(runs[0]), ' to ', name(last)) : null,
      runs.length > 0 ? el('span', {}, 'last run: ', verdict(last.verdict, last.errors)) : null,
      d === null ? null : el('a', {href: '#difference'}, d.changed + d.appeared + d.disappeared === 0
        ? ['no difference between ', name(byRun.get(d.from)), ' and ', name(byRun.get(d.to))]
        : [name(byRun.get(d.from)), ' → ', name(byRun.get(d.to)), `: ${count(d.changed, 'row')} changed, ` +
          `${d.appeared} appeared, ${d.disappeared} disappeared`])));

    const cards = el('div', {class: 'cards', id: 'metrics'});
    for (const m of summary.metrics) cards.appendChild(historyCard(m, runs));
    main.appendChild(cards);
    main.appendChild(runsSection(runs));
    if (d !== null) main.appendChild(differenceSection(d, byRun));
  }

  // A run's gate verdict: what its exit status said of it.
  function verdict(v, errors) {
    const kept = v.kept > 0 ? `, ${v.kept} kept` : '';
    if (v.status === 0) return el('span', {class: 'ok verdict'}, 'passed' + kept);
    if (v.status === 3) return el('span', {class: 'bad verdict'}, 'failed: ' + aboveLimit(v.failing) + kept);
    if (v.status === 1) return el('span', {class: 'bad verdict'}, count(errors, 'run') + ' raised');
    return el('span', {class: 'bad verdict'}, 'exit status ' + v.status);
  }

  // The greatest value that a tick of the axis can stand for, from 1, 2
  // and 5 times a power of ten.
  function axisTop(value) {
    if (value <= 0) return 1;
    const power = Math.pow(10, Math.floor(Math.log10(value)));
    for (const f of [1, 2, 5, 10]) if (f * power >= value) return f * power;
    return 10 * power;
  }

  // How much of the start of names[i] to leave out on the axis: what it
  // shares with a neighbour, up to the last separator in it, when the name
  // is longer than `room`; so that labels that differ only past their
  // first characters still differ on the axis.
  function sharedStart(names, i, room) {
    if (names[i].length <= room) return 0;
    const common = (a, b) => {
      let n = 0;
      while (b !== undefined && n < a.length - 1 && a[n] === b[n]) ++n;
      return n;
    };
    const shared = Math.max(common(names[i], names[i - 1]), common(names[i], names[i + 1]));
    const cut = Math.max(...['/', '-', '_', '.', ' ', ':'].map((c) => names[i].lastIndexOf(c, shared - 1))) + 1;
    return cut > 3 ? cut : 0;
  }

  // A run's figures of a metric: [results, total, greatest, lists, 90th
  // percentile], or null where it has none; the greatest value and the
  // percentile are null where the run has only lists.
  const greatestOf = (f) => (f && f[0] > f[3] && typeof f[2] === 'number' ? f[2] : null);
  const percentileOf = (f) => (f && f[0] > f[3] && typeof f[4] === 'number' ? f[4] : null);

  // A metric over the runs: its greatest value and its 90th percentile in
  // each run, and the change of the greatest from the run before the last.
  function historyCard(m, runs) {
    const series = m.series;
    const last = series[series.length - 1];
    const before = series.length > 1 ? series[series.length - 2] : null;
    let change = null;
    if (greatestOf(last) !== null && greatestOf(before) !== null) {
      const delta = greatestOf(last) - greatestOf(before);
      change = el('span', {class: 'delta'}, delta === 0 ? 'max unchanged'
        : 'max ' + (delta > 0 ? '▲ +' : '▼ −') + Math.abs(delta));
    }
    const figures = last === null ? 'not in the last run'
      : greatestOf(last) === null ? count(last[0], 'result') + ' in the last run'
      : `last run: max ${last[2]}, 90th percentile ${last[4]}, ${count(last[0], 'result')}`;
    return el('div', {class: 'card'},
      identifier(m.name, 'metric'),
      el('span', {class: 'figures'}, figures),
      change,
      el('span', {class: 'legend'}, el('span', {class: 'key max'}, 'max'), el('span', {class: 'key p90'},
        '90th percentile')),
      historyChart(m, runs));
  }

  // The lines of a metric's greatest value and 90th percentile over the
  // runs, on an axis of values from 0, the runs' labels along the bottom.
  function historyChart(m, runs) {
    const series = m.series;
    const W = 240;
    const LEFT = 34;
    const TOP = 8;
    const H = 80;
    const BOTTOM = 54;
    const top = axisTop(Math.max(0, ...series.map((f) => greatestOf(f) ?? 0)));
    const x = (i) => (runs.length === 1 ? (LEFT + W) / 2 : LEFT + 8 + (i * (W - LEFT - 16)) / (runs.length - 1));
    const y = (v) => TOP + H - (v / top) * H;
    const picture = svg('svg', {class: 'chart history-chart', viewBox: `0 0 ${W} ${TOP + H + BOTTOM}`, width: W,
      height: TOP + H + BOTTOM, role: 'img'});
    picture.appendChild(svg('title', {}, 'The greatest value of ' + m.name + ' and its 90th percentile in each run'));
    // The axis of values, its ticks and its name.
    picture.appendChild(svg('line', {class: 'axis-line', x1: LEFT, x2: LEFT, y1: TOP, y2: TOP + H}));
    picture.appendChild(svg('line', {class: 'axis-line', x1: LEFT, x2: W, y1: TOP + H, y2: TOP + H}));
    for (const t of [0, top / 2, top]) {
      picture.appendChild(svg('line', {class: 'grid', x1: LEFT, x2: W, y1: y(t), y2: y(t)}));
      picture.appendChild(svg('text', {class: 'axis tick', x: LEFT - 3, y: y(t) + 3, 'text-anchor': 'end'},
        compact(t)));
    }
    picture.appendChild(svg('text', {class: 'axis axis-name', 'text-anchor': 'middle',
      transform: `translate(9,${TOP + H / 2}) rotate(-90)`}, 'value'));
    const line = (of, className) => {
      const points = [];
      series.forEach((f, i) => {
        if (of(f) !== null) points.push(`${x(i)},${y(of(f))}`);
      });
      if (points.length > 1) picture.appendChild(svg('polyline', {points: points.join(' '), class: className}));
    };
    line(percentileOf, 'line p90');
    line(greatestOf, 'line');
    series.forEach((f, i) => {
      if (greatestOf(f) === null) return;
      const about = `${runName(runs[i])}: max ${f[2]}, 90th percentile ${f[4]}, ${count(f[0], 'result')}`;
      picture.appendChild(svg('circle', {cx: x(i), cy: y(f[4]), r: 2, class: 'point p90'}, svg('title', {}, about)));
      picture.appendChild(svg('circle', {cx: x(i), cy: y(f[2]), r: 3, class: 'point'}, svg('title', {}, about)));
    });
    // The runs' labels, each shortened to what fits below the axis (less
    // the start that it shares with a neighbour), the whole text on hover.
    const every = Math.max(1, Math.ceil(runs.length / 12));
    const room = Math.max(4, Math.floor((BOTTOM - 6) / 6.2 / Math.SQRT1_2));
    const names = runs.map(runName);
    runs.forEach((run, i) => {
      if (i % every !== 0 && i !== runs.length - 1) return;
      const whole = names[i];
      const shared = sharedStart(names, i, room);
      const rest = shared > 0 ? '…' + whole.slice(shared) : whole;
      const shown = rest.length > room ? rest.slice(0, room - 1) + '…' : rest;
      picture.appendChild(svg('text', {class: 'axis run-label', 'text-anchor': 'end',
        transform: `translate(${x(i) + 3},${TOP + H + 8}) rotate(-45)`}, svg('title', {}, whole), shown));
    });
    return picture;
  }

  function runsSection(runs) {
    return section('runs', 'Runs (' + runs.length.toLocaleString('en') + ')', true, () => {
      const table = el('table', {class: 'runs'},
        el('thead', {}, el('tr', {}, ['run', 'label', 'time', 'model', 'digest', 'results', 'errors', 'violations',
          'verdict'].map((h) => el('th', {}, h)))));
      const body = el('tbody');
      for (const run of runs) {
        body.appendChild(el('tr', {},
          el('td', {}, String(run.run)), el('td', {class: 'run-label'}, literal(runName(run))), el('td', {}, run.time),
          el('td', {class: 'c-artifacts'}, literal(run.model)),
          el('td', {class: 'digest', title: run.digest}, run.digest.slice(0, 12)),
          el('td', {class: 'c-value'}, String(run.results)),
          el('td', {class: 'c-value'}, run.errors ? el('span', {class: 'bad'}, String(run.errors)) : '0'),
          el('td', {class: 'c-value'}, run.violations ? el('span', {class: 'bad'}, String(run.violations)) : '0'),
          el('td', {class: 'c-verdict'}, verdict(run.verdict, run.errors))));
      }
      table.appendChild(body);
      return el('div', {class: 'body'}, table);
    }).details;
  }

  function differenceSection(d, byRun) {
    const heading = ['Last difference: ', literal(runName(byRun.get(d.from))), ' → ',
      literal(runName(byRun.get(d.to)))];
    return section('difference', heading, true, (detail) => {
      const changes = detail.changes;
      const names = summary.metrics.map((m) => m.name);
      const ids = (list) => list.map((n) => (n === null ? 'null' : n));
      const value = (v) => (v === null ? '–' : valueText(v));
      let order = changes.map((_, i) => i);
      const metricSelect = el('select', {id: 'difference-metric', 'aria-label': 'metric'},
        el('option', {value: '-1'}, 'every metric'), names.map((n, i) => el('option', {value: String(i)}, n)));
      const artifactInput = el('input', {id: 'difference-artifact', type: 'search', placeholder: 'artifact id',
        'aria-label': 'artifact'});
      const shown = el('span', {class: 'shown'});
      const list = new VirtualList('difference-list', (i) => {
        const c = changes[order[i]];
        return el('div', {class: 'row change-row', role: 'row'},
          el('span', {class: 'c-metric', role: 'cell'}, identifier(names[c[0]])),
          el('span', {class: 'c-artifacts', role: 'cell', title: ids(c[1]).join(' ')}, idNodes(ids(c[1]))),
          el('span', {class: 'c-for', role: 'cell', title: ids(c[2]).join(' ')}, idNodes(ids(c[2]))),
          el('span', {class: 'c-value', role: 'cell'}, value(c[3])),
          el('span', {class: 'c-value', role: 'cell'}, value(c[4])));
      });
      const update = () => {
        const metric = Number(metricSelect.value);
        const q = artifactInput.value.toLowerCase();
        const has = (list) => list.some((n) => n !== null && n.toLowerCase().includes(q));
        order = [];
        changes.forEach((c, i) => {
          if ((metric < 0 || c[0] === metric) && (q === '' || has(c[1]) || has(c[2]))) order.push(i);
        });
        shown.textContent = order.length.toLocaleString('en') + ' of ' + count(changes.length, 'row');
        list.viewport.scrollTop = 0;
        list.setCount(order.length);
      };
      metricSelect.addEventListener('change', update);
      artifactInput.addEventListener('input', update);
      const header = el('div', {class: 'row head', role: 'row'},
        ['metric', 'artifacts', 'for', 'before', 'after'].map((h) => el('span', {role: 'columnheader'}, h)));
      requestAnimationFrame(update);
      return el('div', {class: 'body'},
        changes.length === 0 ? el('p', {}, 'No row changed.') : null,
        el('div', {class: 'toolbar'}, el('label', {}, 'Metric ', metricSelect), el('label', {}, 'Artifact ',
          artifactInput), shown),
        el('div', {class: 'table difference', role: 'table'}, header, list.viewport));
    }).details;
  }

  if (summary.kind === 'run') runPage();
  else if (summary.kind === 'history') historyPage();
  // For the tests and the page benchmark: the summary is drawn, and then
  // the detail is read.
  performance.mark('qd-drawn');
  document.documentElement.setAttribute('data-drawn', '');
  detailReady.then(() => {
    performance.mark('qd-detail');
    document.documentElement.setAttribute('data-detail', '');
  });
})();
