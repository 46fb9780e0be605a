// The run page's hierarchy: the tree of the model's nodes, open as far as
// a few hundred rows go, each with its marks, and the panel of the node
// selected.
import {NO_NODE} from './codec.js';
import {
  summary,
  OPEN,
  el,
  append,
  literal,
  identifier,
  count,
  valueText,
  VirtualList,
  section,
  CLASS_NAMES,
  classMark,
  overClass,
} from './shared.js';

// The numbers 0 .. size - 1 grouped by the node keyOf(i), each as
// valueOf(i): those of node n are items[start[n]] .. items[start[n + 1] - 1],
// in their order.
function groupByNode(nodeCount, size, keyOf, valueOf) {
  const start = new Uint32Array(nodeCount + 1);
  for (let i = 0; i < size; ++i) start[keyOf(i) + 1] += 1;
  for (let n = 0; n < nodeCount; ++n) start[n + 1] += start[n];
  const items = new Uint32Array(size);
  const fill = start.slice(0, nodeCount);
  for (let i = 0; i < size; ++i) items[fill[keyOf(i)]++] = valueOf(i);
  return {start, items};
}

// Children by source node, in relationship order: those of node n are
// the edges childEdge[start[n]] .. childEdge[start[n + 1] - 1].
function childIndex(m) {
  const {start, items} = groupByNode(
    m.nodeCount,
    m.edges.length / 2,
    (e) => m.edges[2 * e],
    (e) => e,
  );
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

// Marks of the nodes: a result above its limit (OVER; KEPT for a gated
// run's kept debt) or an error (ERROR) of the node itself, and the same of
// any node below it.
const OVER = 1;
const ERROR = 2;
const KEPT = 4;
function nodeMarks(m) {
  const own = new Uint8Array(m.nodeCount);
  for (const r of m.overRows) {
    const n = m.subjectOf(r);
    if (n !== NO_NODE) own[n] |= CLASS_NAMES[m.classOf[r]] === 'kept' ? KEPT : OVER;
  }
  for (const e of m.errors) for (const n of e[1]) if (n !== null) own[n] |= ERROR;
  const below = new Uint8Array(m.nodeCount);
  if (m.overRows.length === 0 && m.errors.length === 0) return {own, below};
  // Up through the parents, each node entered at most once per mark.
  const {start, items: parent} = groupByNode(
    m.nodeCount,
    m.edges.length / 2,
    (e) => m.edges[2 * e + 1],
    (e) => m.edges[2 * e],
  );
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
    if (n !== NO_NODE && seen[n] !== row + 1) {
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
export function hierarchySection(model) {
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
      this.visible.push({node: NO_NODE, level: 0, edge: -1, parent: null, open: false, others: true});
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
    el(
      'p',
      {class: 'hint'},
      'Each node shows its type, address and layer depth and breadth; ',
      el('span', {class: 'mark reference'}, 'reference'),
      ' marks a reference to another model, walked through and not counted as a layer; ',
      el('span', {class: 'mark bad'}, 'above its limit'),
      ' and ',
      el('span', {class: 'mark bad'}, 'error'),
      ' mark a node’s own results and errors, ',
      el('span', {class: 'mark below'}, 'below: …'),
      ' those of nodes under a folded one.',
    ),
    el('div', {class: 'tree-panes'}, list.viewport, detail.element),
  ]);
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
  const row = el('div', {
    class: 'row tree-row',
    role: 'treeitem',
    'aria-level': e.level + 1,
    'aria-expanded': hasChildren ? String(e.open) : null,
  });
  row.style.paddingLeft = 0.4 + e.level * 1.25 + 'em';
  row.appendChild(
    hasChildren
      ? el(
          'button',
          {class: 'toggle', type: 'button', 'aria-expanded': String(e.open), title: e.open ? 'Fold' : 'Unfold'},
          e.open ? '▾' : '▸',
        )
      : el('span', {class: 'toggle-space'}),
  );
  const below = (marks) =>
    e.open || !marks
      ? null
      : el(
          'span',
          {class: 'mark below'},
          'below: ' +
            [marks & OVER ? 'above a limit' : null, marks & KEPT ? 'kept debt' : null, marks & ERROR ? 'errors' : null]
              .filter(Boolean)
              .join(', '),
        );
  if (e.others) {
    append(row, [
      el('span', {class: 'tree-others'}, count(about.othersCount, 'artifact') + ' outside the hierarchy'),
      below(about.othersMarks),
    ]);
    return row;
  }
  const n = e.node;
  const isItem = n >= m.artifactCount;
  const reference = m.references[n] === 1;
  const own = about.marks.own[n];
  const layer = (v) => (v === NO_NODE ? '-' : String(v));
  if (own & OVER) row.classList.add('over');
  else if (own & KEPT) row.classList.add('kept');
  if (own & ERROR) row.classList.add('error');
  append(row, [
    literal(m.id(n), 'tree-id' + (reference ? ' reference' : '')),
    isItem ? el('span', {class: 'mark'}, 'item') : literal(m.typeNames[m.types[n]], 'tree-type'),
    isItem ? null : literal(m.address(n), 'tree-address'),
    reference ? el('span', {class: 'mark reference'}, 'reference') : null,
    m.depth[n] !== NO_NODE
      ? el('span', {class: 'layers'}, 'depth ' + m.depth[n] + ', breadth ' + layer(m.breadth[n]))
      : m.breadth[n] !== NO_NODE
        ? [
            el('span', {class: 'layers'}, 'breadth ' + m.breadth[n]),
            el('span', {class: 'mark unreached'}, 'no depth run reached it'),
          ]
        : null,
    e.edge >= 0 && about.kind.has(e.edge) ? el('span', {class: 'mark'}, 'kind ' + about.kind.get(e.edge)) : null,
    e.edge >= 0 && about.loose.has(e.edge) ? el('span', {class: 'mark loose'}, 'not connected') : null,
    e.cycle ? el('span', {class: 'mark'}, 'cycle') : null,
    own & OVER ? el('span', {class: 'mark bad'}, 'above its limit') : null,
    own & KEPT ? el('span', {class: 'mark class-kept'}, 'kept debt') : null,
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
  const layer = (v) => (v === NO_NODE ? '-' : String(v));
  const SHOWN = 12;
  // A row of the node: its metric, its value and, above its limit, its
  // class.
  const resultItem = (r) =>
    el(
      'li',
      {class: overClass(m, r).trim() || null},
      identifier(summary.metrics[m.metricOf(r)].name),
      ' ',
      el('span', {class: 'c-value'}, valueText(m.valueOf(r))),
      m.classOf[r] ? ' ' : null,
      classMark(CLASS_NAMES[m.classOf[r]]),
    );
  // The rows about the node (their subject) apart from those it is only
  // part of (a parent's breadth, a chain through it).
  const rowList = (heading, id, rows) =>
    rows.length === 0
      ? null
      : [
          el('h4', {}, heading + ' (' + rows.length.toLocaleString('en') + ')'),
          el('ul', {class: 'node-results', id}, rows.slice(0, SHOWN).map(resultItem)),
          rows.length > SHOWN
            ? el('p', {class: 'hint'}, 'and ' + (rows.length - SHOWN).toLocaleString('en') + ' more')
            : null,
        ];
  const show = (n) => {
    resultsOf = resultsOf || resultIndex(m);
    const rows = resultsOf(n);
    const own = [];
    const partOf = [];
    for (const r of rows) (m.subjectOf(r) === n ? own : partOf).push(r);
    const isItem = n >= m.artifactCount;
    const all = el(
      'button',
      {type: 'button', class: 'link'},
      'Show all ' + count(rows.length, 'result') + ' that name it',
    );
    all.addEventListener('click', () => table.showArtifact(m.id(n)));
    const text = code.has(n) ? m.texts[code.get(n)] : null;
    element.replaceChildren();
    append(element, [
      el('h3', {}, literal(m.id(n))),
      el(
        'dl',
        {},
        el('dt', {}, 'type'),
        el('dd', {}, isItem ? 'item (not an artifact)' : literal(m.typeNames[m.types[n]])),
        isItem ? null : [el('dt', {}, 'address'), el('dd', {}, literal(m.address(n)))],
        el('dt', {}, 'layer depth'),
        el(
          'dd',
          {},
          m.references[n]
            ? 'reference: walked through, not a layer'
            : m.depth[n] === NO_NODE && m.breadth[n] !== NO_NODE
              ? 'none: no depth run reached it'
              : layer(m.depth[n]),
        ),
        el('dt', {}, 'layer breadth'),
        el('dd', {}, layer(m.breadth[n])),
      ),
      rows.length === 0
        ? el('p', {}, 'No result names it.')
        : [rowList('Its results', 'node-own', own), rowList('Results it is part of', 'node-part-of', partOf), all],
      text !== null ? [el('h4', {}, 'Code'), el('pre', {class: 'code'}, literal(text))] : null,
    ]);
  };
  return {element, show};
}
