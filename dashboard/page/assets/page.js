// The dashboard page's script. It stands between the page's two data
// blocks: it draws the summary (#page-summary) at once, and the detail
// (#page-detail) once the browser has read it. It draws with DOM calls
// only: every text from the model goes in through text nodes or attribute
// values, never as markup, and nothing of it is evaluated. Long lists (the
// hierarchy, the results, the errors) draw only the rows in view.
'use strict';

(function () {
  const summary = JSON.parse(document.getElementById('page-summary').textContent);
  const main = document.getElementById('page');
  const ROW = 24;
  // No node, no layer.
  const NONE = -1;

  // The detail, read when the browser has the whole document.
  const detailReady = new Promise((resolve) => {
    const read = () => resolve(JSON.parse(document.getElementById('page-detail').textContent));
    if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', read);
    else read();
  });

  // A list of numbers, each in base64 digits of five bits, lowest first,
  // the sixth bit set on all but its last digit.
  const DIGIT = new Uint8Array(128);
  'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/'.split('').forEach((c, i) => {
    DIGIT[c.charCodeAt(0)] = i;
  });
  function numbers(text) {
    let n = 0;
    for (let i = 0; i < text.length; ++i) if ((DIGIT[text.charCodeAt(i)] & 32) === 0) ++n;
    const list = new Uint32Array(n);
    let value = 0;
    let scale = 1;
    for (let i = 0, k = 0; i < text.length; ++i) {
      const digit = DIGIT[text.charCodeAt(i)];
      value += (digit & 31) * scale;
      if (digit & 32) {
        scale *= 32;
      } else {
        list[k++] = value;
        value = 0;
        scale = 1;
      }
    }
    return list;
  }

  // Texts written as one text and the length of each.
  function texts(text, lengths) {
    const length = numbers(lengths);
    const start = new Float64Array(length.length + 1);
    for (let i = 0; i < length.length; ++i) start[i + 1] = start[i] + length[i];
    const at = (i) => text.slice(start[i], start[i + 1]);
    at.count = length.length;
    return at;
  }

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
    for (const child of children.flat()) {
      if (child === null || child === undefined || child === false) continue;
      node.appendChild(typeof child === 'object' ? child : document.createTextNode(String(child)));
    }
  }

  function count(n, one, many) {
    return n.toLocaleString('en') + ' ' + (n === 1 ? one : many || one + 's');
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
      const full = n * ROW;
      this.spacer.style.height = Math.min(full, MAX_SCROLL) + 'px';
      this.viewport.style.height = Math.min(Math.max(n, 1) * ROW + 2, 24 * ROW) + 'px';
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

  let resultsTable = null;

  function runPage() {
    const metrics = summary.metrics;
    document.title = 'qd-dashboard: ' + summary.title;
    main.appendChild(el('header', {}, el('h1', {}, 'Metrics of ', el('span', {class: 'model'}, summary.title))));
    main.appendChild(
      el('p', {class: 'summary', id: 'summary'},
        el('span', {}, count(summary.artifacts, 'artifact')),
        el('span', {}, count(summary.results, 'result') + ' of ' + count(metrics.length, 'metric')),
        summary.errors === 0
          ? el('span', {class: 'ok'}, 'no errors')
          : el('a', {class: 'bad', href: '#errors'}, count(summary.errors, 'run') + ' raised'),
        !summary.limited ? null
          : summary.violations === 0 ? el('span', {class: 'ok', id: 'limits'}, 'all within their limits')
          : el('span', {class: 'bad', id: 'limits'}, count(summary.violations, 'result') + ' above its limit')));

    // The detail, decoded once for every section.
    const model = detailReady.then(decode);
    resultsTable = resultsSection(model);
    main.appendChild(metricCards(resultsTable));
    if (summary.errors > 0) main.appendChild(errorsSection(model));
    main.appendChild(hierarchySection(model));
    main.appendChild(resultsTable.section.details);
  }

  function metricCards(table) {
    const cards = el('div', {class: 'cards', id: 'metrics'});
    summary.metrics.forEach((m, i) => {
      const v = m.values;
      const range = v.min === null ? (m.lists ? count(m.lists, 'list') : 'no values')
        : compareCounts(v.min, v.max) === 0 ? 'all ' + v.min : v.min + ' to ' + v.max;
      const card = el('button', {class: 'card', type: 'button', title: 'Show the results of ' + m.name},
        el('span', {class: 'metric'}, m.name),
        el('span', {class: 'figures'}, count(m.results, 'result') + ', ' + range),
        m.errors ? el('span', {class: 'bad'}, count(m.errors, 'error')) : null,
        m.limit === null ? null
          : m.violations === 0 ? el('span', {class: 'ok limit'}, 'within its limit ' + m.limit)
          : el('span', {class: 'bad limit'}, `${count(m.violations, 'result')} above its limit ${m.limit}`),
        distribution(v.bars, m.limit));
      card.addEventListener('click', () => table.showMetric(i));
      cards.appendChild(card);
    });
    return cards;
  }

  // Bars of how many results have each value (or range of values); those
  // above `limit` in red.
  function distribution(bars, limit) {
    if (bars.length === 0) return null;
    const W = 220;
    const H = 60;
    const most = Math.max(...bars.map((b) => b[2]));
    const step = Math.min(W / bars.length, 36);
    const label = (b) => (compareCounts(b[0], b[1]) === 0 ? String(b[0]) : b[0] + '–' + b[1]);
    const picture = svg('svg', {class: 'chart', viewBox: `0 0 ${W} ${H + 14}`, width: W, height: H + 14, role: 'img'});
    picture.appendChild(svg('title', {}, 'How many results have each value'));
    bars.forEach((b, i) => {
      const h = b[2] === 0 ? 0 : Math.max(1, (b[2] / most) * H);
      picture.appendChild(svg('rect', {x: i * step + 1, y: H - h, width: Math.max(1, step - 2), height: h,
        class: limit !== null && compareCounts(b[1], limit) > 0 ? 'bar over' : 'bar'},
        svg('title', {}, `${label(b)}: ${count(b[2], 'result')}`)));
    });
    const labelled = bars.length <= 8 ? bars.map((b, i) => i) : [0, bars.length - 1];
    for (const i of labelled) {
      picture.appendChild(svg('text', {x: i * step + step / 2, y: H + 12, class: 'axis', 'text-anchor': 'middle'},
        label(bars[i])));
    }
    return picture;
  }

  // ---- the run page: the detail -----------------------------------------

  // The detail's lists as the writer lays them out: see RunPage.
  function decode(d) {
    const id = texts(d.idText, d.idLengths);
    const address = texts(d.addressText, d.addressLengths);
    const rows = numbers(d.rows);
    const start = new Uint32Array(summary.results + 1);
    let at = 0;
    for (let r = 0; r < summary.results; ++r) {
      start[r] = at;
      at += 3 + rows[at + 2];
      at += rows[at] === 0 ? 1 : rows[at];
    }
    start[summary.results] = at;
    // Node indices plus 1, 0 for none; layers likewise.
    const nodes = (from, n) => Array.from(rows.subarray(from, from + n), (v) => v - 1);
    const layers = (list) => Int32Array.from(numbers(list), (v) => v - 1);
    const m = {
      nodeCount: id.count,
      artifactCount: summary.artifacts,
      id,
      address,
      types: numbers(d.types),
      typeNames: d.typeNames,
      depth: layers(d.depth),
      breadth: layers(d.breadth),
      edges: numbers(d.edges),
      kinds: numbers(d.kinds),
      loose: numbers(d.loose),
      code: numbers(d.code),
      over: new Uint8Array(summary.results),
      texts: d.texts,
      roots: d.roots.filter((n) => n !== null),
      references: new Uint8Array(id.count),
      errors: d.errors,
      resultCount: summary.results,
      metricOf: (r) => rows[start[r]],
      valueOf: (r) => (rows[start[r] + 1] === 0 ? d.bigValues[r] : rows[start[r] + 1] - 1),
      artifactsOf: (r) => nodes(start[r] + 3, rows[start[r] + 2]),
      forOf: (r) => {
        const f = start[r] + 3 + rows[start[r] + 2];
        return rows[f] === 0 ? m.artifactsOf(r) : nodes(f + 1, rows[f] - 1);
      },
      idList: (list) => Array.from(list || [], (n) => (n === NONE || n === null ? 'null' : id(n))).join(' '),
    };
    for (const n of numbers(d.references)) m.references[n] = 1;
    for (const r of numbers(d.over)) m.over[r] = 1;
    return m;
  }

  function errorsSection(model) {
    const heading = el('span', {class: 'bad'}, 'Errors (' + summary.errors.toLocaleString('en') + ')');
    return section('errors', heading, true, () => {
      const body = el('div', {class: 'body'});
      model.then((m) => {
        const list = new VirtualList('errors-list', (i) => {
          const e = m.errors[i];
          const names = m.idList(e[1]);
          return el('div', {class: 'row error-row', role: 'row'},
            el('span', {class: 'c-metric', role: 'cell'}, summary.metrics[e[0]].name),
            el('span', {class: 'c-for', role: 'cell', title: names}, names),
            el('span', {class: 'c-message', role: 'cell', title: e[2]}, e[2]));
        });
        body.appendChild(list.viewport);
        requestAnimationFrame(() => list.setCount(m.errors.length));
      });
      return body;
    }).details;
  }

  function hierarchySection(model) {
    return section('hierarchy', 'Hierarchy', false, () => {
      const body = el('div', {class: 'body'});
      model.then((m) => buildTree(m, body));
      return body;
    }).details;
  }

  function buildTree(m, body) {
    const nodeCount = m.nodeCount;
    const artifactCount = m.artifactCount;
    // Children by source node, in relationship order.
    const edges = m.edges;
    const edgeCount = edges.length / 2;
    const start = new Uint32Array(nodeCount + 1);
    for (let e = 0; e < edgeCount; ++e) start[edges[2 * e] + 1] += 1;
    for (let n = 0; n < nodeCount; ++n) start[n + 1] += start[n];
    const childEdge = new Uint32Array(edgeCount);
    const fill = start.slice(0, nodeCount);
    for (let e = 0; e < edgeCount; ++e) childEdge[fill[edges[2 * e]]++] = e;
    const kind = new Map();
    for (let i = 0; i < m.kinds.length; i += 2) kind.set(m.kinds[i], m.kinds[i + 1]);
    const loose = new Set(m.loose);
    const code = new Map();
    for (let i = 0; i < m.code.length; i += 2) code.set(m.code[i], m.code[i + 1]);

    // Artifacts that no route from a root reaches are listed after the
    // roots, under one entry of their own.
    const reached = new Uint8Array(nodeCount);
    const stack = m.roots.slice();
    for (const n of m.roots) reached[n] = 1;
    while (stack.length > 0) {
      const n = stack.pop();
      for (let k = start[n]; k < start[n + 1]; ++k) {
        const d = edges[2 * childEdge[k] + 1];
        if (!reached[d]) {
          reached[d] = 1;
          stack.push(d);
        }
      }
    }
    const others = [];
    for (let n = 0; n < artifactCount; ++n) if (!reached[n]) others.push(n);

    // An entry is a node where it stands in the tree: a node under two
    // parents has an entry under each.
    const entry = (node, level, edge, parent) => {
      let cycle = false;
      for (let p = parent; p; p = p.parent) if (p.node === node) cycle = true;
      return {node, level, edge, parent, open: false, cycle};
    };
    const visible = m.roots.map((n) => entry(n, 0, -1, null));
    if (others.length > 0) visible.push({node: -1, level: 0, edge: -1, parent: null, open: false, others: true});
    const childrenOf = (e) => {
      if (e.others) return others.map((n) => entry(n, 1, -1, null));
      const list = [];
      for (let k = start[e.node]; k < start[e.node + 1]; ++k) {
        const edge = childEdge[k];
        list.push(entry(edges[2 * edge + 1], e.level + 1, edge, e));
      }
      return list;
    };
    const hasChildren = (e) => e.others || (!e.cycle && start[e.node + 1] > start[e.node]);
    const layer = (v) => (v === NONE ? '-' : String(v));
    const typeOf = (n) => m.typeNames[m.types[n]];

    let selected = null;
    const detail = el('div', {class: 'node-detail', id: 'node-detail'}, 'Select a node to see its details.');

    const toggle = (e) => {
      const i = visible.indexOf(e);
      if (i < 0) return;
      if (e.open) {
        let end = i + 1;
        while (end < visible.length && visible[end].level > e.level) ++end;
        visible.splice(i + 1, end - i - 1);
        e.open = false;
      } else {
        const children = childrenOf(e);
        // Spliced in slices: a spread of a very long list overflows the stack.
        for (let at = 0; at < children.length; at += 10000) {
          visible.splice(i + 1 + at, 0, ...children.slice(at, at + 10000));
        }
        e.open = true;
      }
      list.setCount(visible.length);
    };

    const list = new VirtualList('tree', (i) => {
      const e = visible[i];
      const row = el('div', {class: 'row tree-row', role: 'treeitem', 'aria-level': e.level + 1,
        'aria-expanded': hasChildren(e) ? String(e.open) : null});
      row.style.paddingLeft = 0.4 + e.level * 1.25 + 'em';
      if (hasChildren(e)) {
        const button = el('button', {class: 'toggle', type: 'button', 'aria-expanded': String(e.open),
          title: e.open ? 'Fold' : 'Unfold'}, e.open ? '▾' : '▸');
        button.addEventListener('click', (event) => {
          event.stopPropagation();
          toggle(e);
        });
        row.appendChild(button);
      } else {
        row.appendChild(el('span', {class: 'toggle-space'}));
      }
      if (e.others) {
        row.appendChild(el('span', {class: 'tree-others'}, count(others.length, 'artifact') + ' outside the hierarchy'));
        return row;
      }
      const n = e.node;
      const isItem = n >= artifactCount;
      const reference = m.references[n] === 1;
      append(row, [
        el('span', {class: 'tree-id' + (reference ? ' reference' : '')}, m.id(n)),
        isItem ? el('span', {class: 'mark'}, 'item') : el('span', {class: 'tree-type'}, typeOf(n)),
        isItem ? null : el('span', {class: 'tree-address'}, m.address(n)),
        reference ? el('span', {class: 'mark reference'}, 'reference') : null,
        m.depth[n] !== NONE ? el('span', {class: 'layers'}, 'depth ' + m.depth[n] + ', breadth ' + layer(m.breadth[n]))
          : m.breadth[n] !== NONE ? [el('span', {class: 'layers'}, 'breadth ' + m.breadth[n]),
            el('span', {class: 'mark unreached'}, 'no depth run reached it')]
          : null,
        e.edge >= 0 && kind.has(e.edge) ? el('span', {class: 'mark'}, 'kind ' + kind.get(e.edge)) : null,
        e.edge >= 0 && loose.has(e.edge) ? el('span', {class: 'mark loose'}, 'not connected') : null,
        e.cycle ? el('span', {class: 'mark'}, 'cycle') : null,
      ]);
      row.title = m.id(n);
      if (selected === e) row.classList.add('selected');
      row.addEventListener('click', () => {
        selected = e;
        showNode(n);
        list.draw();
      });
      return row;
    });

    function showNode(n) {
      const isItem = n >= artifactCount;
      let uses = 0;
      for (let r = 0; r < m.resultCount; ++r) {
        if (m.artifactsOf(r).includes(n) || m.forOf(r).includes(n)) ++uses;
      }
      const show = el('button', {type: 'button', class: 'link'}, 'Show its ' + count(uses, 'result'));
      show.addEventListener('click', () => resultsTable.showArtifact(m.id(n)));
      const text = code.has(n) ? m.texts[code.get(n)] : null;
      detail.replaceChildren();
      append(detail, [
        el('h3', {}, m.id(n)),
        el('dl', {},
          el('dt', {}, 'type'), el('dd', {}, isItem ? 'item (not an artifact)' : typeOf(n)),
          isItem ? null : [el('dt', {}, 'address'), el('dd', {}, m.address(n))],
          el('dt', {}, 'layer depth'),
          el('dd', {}, m.references[n] ? 'reference: walked through, not a layer'
            : m.depth[n] === NONE && m.breadth[n] !== NONE ? 'none: no depth run reached it' : layer(m.depth[n])),
          el('dt', {}, 'layer breadth'), el('dd', {}, layer(m.breadth[n]))),
        uses > 0 ? show : el('p', {}, 'No result names it.'),
        text !== null ? [el('h4', {}, 'Code'), el('pre', {class: 'code'}, text)] : null]);
    }

    append(body, [
      el('p', {class: 'hint'}, 'Each node shows its type, address and layer depth and breadth; ',
        el('span', {class: 'mark reference'}, 'reference'),
        ' marks a reference to another model, walked through and not counted as a layer.'),
      el('div', {class: 'tree-panes'}, list.viewport, detail)]);
    requestAnimationFrame(() => list.setCount(visible.length));
  }

  // The results table; showMetric and showArtifact open it filtered.
  function resultsSection(model) {
    let api = null;
    const s = section('results', 'Results (' + summary.results.toLocaleString('en') + ')', false, () => {
      const body = el('div', {class: 'body'});
      api = model.then((m) => buildTable(m, body));
      return body;
    });
    const open = async () => {
      s.details.open = true;
      await s.ensure();
      s.details.scrollIntoView();
      return api;
    };
    return {
      section: s,
      async showMetric(metric) {
        (await open()).setMetric(metric);
      },
      async showArtifact(id) {
        (await open()).setArtifact(id, true);
      },
    };
  }

  function buildTable(m, body) {
    const metrics = summary.metrics.map((x) => x.name);
    const columns = ['metric', 'value', 'artifacts', 'for'];
    let order = null; // the rows shown, in their order
    let sortKey = null;
    let descending = false;
    let metricFilter = -1;
    let artifactFilter = '';
    let wholeId = false;
    let onlyOver = false;

    const metricSelect = el('select', {id: 'metric-filter', 'aria-label': 'metric'},
      el('option', {value: '-1'}, 'every metric'),
      metrics.map((name, i) => el('option', {value: String(i)}, name)));
    const artifactInput = el('input', {id: 'artifact-filter', type: 'search', placeholder: 'artifact id',
      'aria-label': 'artifact'});
    const wholeBox = el('input', {id: 'whole-id', type: 'checkbox'});
    const shown = el('span', {class: 'shown', id: 'shown'});
    const header = el('div', {class: 'row head', role: 'row'});
    const buttons = columns.map((key) => {
      const b = el('button', {type: 'button', class: 'c-' + key, 'data-key': key}, key);
      b.addEventListener('click', () => {
        descending = sortKey === key ? !descending : false;
        sortKey = key;
        update();
      });
      header.appendChild(el('span', {role: 'columnheader', class: 'c-' + key}, b));
      return b;
    });

    const list = new VirtualList('results-list', (i) => {
      const r = order[i];
      const artifacts = m.idList(m.artifactsOf(r));
      const forIds = m.idList(m.forOf(r));
      return el('div', {class: m.over[r] ? 'row result-row over' : 'row result-row', role: 'row'},
        el('span', {class: 'c-metric', role: 'cell'}, metrics[m.metricOf(r)]),
        el('span', {class: 'c-value', role: 'cell'}, valueText(m.valueOf(r))),
        el('span', {class: 'c-artifacts', role: 'cell', title: artifacts}, artifacts),
        el('span', {class: 'c-for', role: 'cell', title: forIds}, forIds));
    });

    // Sort keys of the id columns, made when first sorted by them.
    const keys = {};
    const metricRank = new Uint32Array(metrics.length);
    metrics.map((name, i) => [name, i]).sort((a, b) => (a[0] < b[0] ? -1 : a[0] > b[0] ? 1 : 0))
      .forEach(([, i], rank) => {
        metricRank[i] = rank;
      });
    const textKey = (name, of) => (a, b) => {
      const k = keys[name] || (keys[name] = Array.from({length: m.resultCount}, (_, r) => m.idList(of(r))));
      return k[a] < k[b] ? -1 : k[a] > k[b] ? 1 : 0;
    };
    const compare = {
      metric: (a, b) => metricRank[m.metricOf(a)] - metricRank[m.metricOf(b)],
      value: (a, b) => compareValues(m.valueOf(a), m.valueOf(b)),
      artifacts: textKey('artifacts', m.artifactsOf),
      for: textKey('for', m.forOf),
    };

    function update() {
      let matches = null;
      if (artifactFilter !== '') {
        matches = new Uint8Array(m.nodeCount);
        const q = artifactFilter.toLowerCase();
        for (let n = 0; n < m.nodeCount; ++n) {
          const id = m.id(n);
          if (wholeId ? id === artifactFilter : id.toLowerCase().includes(q)) matches[n] = 1;
        }
      }
      const names = (list) => {
        for (const n of list) if (n !== NONE && matches[n]) return true;
        return false;
      };
      const picked = [];
      for (let r = 0; r < m.resultCount; ++r) {
        if (metricFilter >= 0 && m.metricOf(r) !== metricFilter) continue;
        if (onlyOver && !m.over[r]) continue;
        if (matches && !names(m.artifactsOf(r)) && !names(m.forOf(r))) continue;
        picked.push(r);
      }
      if (sortKey) {
        const c = compare[sortKey];
        picked.sort(descending ? (a, b) => c(b, a) || a - b : (a, b) => c(a, b) || a - b);
      }
      order = picked;
      for (const b of buttons) {
        const key = b.getAttribute('data-key');
        b.parentNode.setAttribute('aria-sort', key !== sortKey ? 'none' : descending ? 'descending' : 'ascending');
        b.textContent = key + (key !== sortKey ? '' : descending ? ' ▼' : ' ▲');
      }
      shown.textContent = order.length === m.resultCount
        ? 'all ' + count(m.resultCount, 'row')
        : order.length.toLocaleString('en') + ' of ' + count(m.resultCount, 'row');
      list.viewport.scrollTop = 0;
      list.setCount(order.length);
    }

    let typing = null;
    artifactInput.addEventListener('input', () => {
      clearTimeout(typing);
      typing = setTimeout(() => {
        artifactFilter = artifactInput.value;
        update();
      }, 150);
    });
    const overBox = el('input', {id: 'only-over', type: 'checkbox'});
    overBox.addEventListener('change', () => {
      onlyOver = overBox.checked;
      update();
    });
    wholeBox.addEventListener('change', () => {
      wholeId = wholeBox.checked;
      update();
    });
    metricSelect.addEventListener('change', () => {
      metricFilter = Number(metricSelect.value);
      update();
    });

    append(body, [
      el('div', {class: 'toolbar'},
        el('label', {}, 'Metric ', metricSelect),
        el('label', {}, 'Artifact ', artifactInput),
        el('label', {}, wholeBox, ' whole id'),
        summary.limited ? el('label', {}, overBox, ' only above their limits') : null,
        shown),
      el('div', {class: 'table', role: 'table'}, header, list.viewport)]);
    requestAnimationFrame(update);
    return {
      setMetric(metric) {
        metricFilter = metric;
        metricSelect.value = String(metric);
        artifactFilter = '';
        artifactInput.value = '';
        update();
      },
      setArtifact(id, whole) {
        artifactFilter = id;
        artifactInput.value = id;
        wholeId = whole;
        wholeBox.checked = whole;
        update();
      },
    };
  }

  // ---- the history page ------------------------------------------------

  function historyPage() {
    const runs = summary.runs;
    const label = (run) => (run.label !== '' ? run.label : '#' + run.run);
    document.title = 'qd-dashboard history: ' + summary.title;
    main.appendChild(el('header', {}, el('h1', {}, 'History of ', el('span', {class: 'model'}, summary.title))));
    const d = summary.difference;
    const byRun = new Map(runs.map((r) => [r.run, r]));
    main.appendChild(el('p', {class: 'summary', id: 'summary'},
      el('span', {}, count(runs.length, 'run')),
      runs.length > 0 ? el('span', {}, 'from ' + label(runs[0]) + ' to ' + label(runs[runs.length - 1])) : null,
      d === null ? null : el('a', {href: '#difference'}, d.changed + d.appeared + d.disappeared === 0
        ? 'no difference between ' + label(byRun.get(d.from)) + ' and ' + label(byRun.get(d.to))
        : `${label(byRun.get(d.from))} → ${label(byRun.get(d.to))}: ${count(d.changed, 'row')} changed, ` +
          `${d.appeared} appeared, ${d.disappeared} disappeared`)));

    const cards = el('div', {class: 'cards', id: 'metrics'});
    for (const m of summary.metrics) cards.appendChild(historyCard(m, runs, label));
    main.appendChild(cards);
    main.appendChild(runsSection(runs, label));
    if (d !== null) main.appendChild(differenceSection(d, byRun, label));
  }

  // A metric over the runs: its total in each run (a point per run, the
  // runs' labels on the axis) and the change from the run before the last.
  function historyCard(m, runs, label) {
    const series = m.series;
    const last = series[series.length - 1];
    const before = series.length > 1 ? series[series.length - 2] : null;
    let change = null;
    if (last && before && typeof last[1] === 'number' && typeof before[1] === 'number') {
      const delta = last[1] - before[1];
      change = el('span', {class: 'delta'}, delta === 0 ? 'unchanged' : (delta > 0 ? '▲ +' : '▼ −') + Math.abs(delta));
    }
    const W = 220;
    const H = 60;
    const totals = series.map((f) => (f && typeof f[1] === 'number' ? f[1] : null));
    const present = totals.filter((t) => t !== null);
    // From the least total to the greatest, so that a small change shows.
    const top = Math.max(...present);
    const low = Math.min(...present);
    const x = (i) => (runs.length === 1 ? W / 2 : 6 + (i * (W - 12)) / (runs.length - 1));
    const y = (t) => (top === low ? H / 2 : H - ((t - low) / (top - low)) * (H - 6) - 3);
    const picture = svg('svg', {class: 'chart', viewBox: `0 0 ${W} ${H + 40}`, width: W, height: H + 40, role: 'img'});
    picture.appendChild(svg('title', {}, 'The total of ' + m.name + ' in each run'));
    const points = [];
    totals.forEach((t, i) => {
      if (t !== null) points.push(`${x(i)},${y(t)}`);
    });
    if (points.length > 1) picture.appendChild(svg('polyline', {points: points.join(' '), class: 'line'}));
    totals.forEach((t, i) => {
      if (t === null) return;
      const f = series[i];
      picture.appendChild(svg('circle', {cx: x(i), cy: y(t), r: 3, class: 'point'},
        svg('title', {}, `${label(runs[i])}: total ${f[1]}, greatest ${f[2]}, ${count(f[0], 'result')}`)));
    });
    // Labels on the axis: each run's while they fit, else evenly spread.
    const every = Math.max(1, Math.ceil(runs.length / 8));
    runs.forEach((run, i) => {
      if (i % every !== 0 && i !== runs.length - 1) return;
      picture.appendChild(svg('text', {class: 'axis run-label', 'text-anchor': 'end',
        transform: `translate(${x(i)},${H + 8}) rotate(-35)`}, label(run)));
    });
    return el('div', {class: 'card'},
      el('span', {class: 'metric'}, m.name),
      el('span', {class: 'figures'}, last ? 'total ' + last[1] + ' in ' + count(last[0], 'result') : 'not in the last run'),
      change,
      picture);
  }

  function runsSection(runs, label) {
    return section('runs', 'Runs (' + runs.length.toLocaleString('en') + ')', false, () => {
      const table = el('table', {class: 'runs'},
        el('thead', {}, el('tr', {}, ['run', 'label', 'time', 'model', 'digest', 'results', 'errors', 'violations']
          .map((h) => el('th', {}, h)))));
      const body = el('tbody');
      for (const run of runs) {
        body.appendChild(el('tr', {},
          el('td', {}, String(run.run)), el('td', {class: 'run-label'}, label(run)), el('td', {}, run.time),
          el('td', {class: 'c-artifacts'}, run.model), el('td', {class: 'digest', title: run.digest}, run.digest.slice(0, 12)),
          el('td', {class: 'c-value'}, String(run.results)),
          el('td', {class: 'c-value'}, run.errors ? el('span', {class: 'bad'}, String(run.errors)) : '0'),
          el('td', {class: 'c-value'}, run.violations ? el('span', {class: 'bad'}, String(run.violations)) : '0')));
      }
      table.appendChild(body);
      return el('div', {class: 'body'}, table);
    }).details;
  }

  function differenceSection(d, byRun, label) {
    const heading = 'Last difference: ' + label(byRun.get(d.from)) + ' → ' + label(byRun.get(d.to));
    return section('difference', heading, true, (detail) => {
      const changes = detail.changes;
      const names = summary.metrics.map((m) => m.name);
      const ids = (list) => list.map((n) => (n === null ? 'null' : n)).join(' ');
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
          el('span', {class: 'c-metric', role: 'cell'}, names[c[0]]),
          el('span', {class: 'c-artifacts', role: 'cell', title: ids(c[1])}, ids(c[1])),
          el('span', {class: 'c-for', role: 'cell', title: ids(c[2])}, ids(c[2])),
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
