// The dashboard page's script. It reads the page's data (one JSON object in
// the #page-data block) and draws the page with DOM calls only: every text
// from the model goes in through textContent or an attribute value, never
// as markup, and nothing of it is evaluated. Long lists (the hierarchy, the
// results, the errors) draw only the rows that are scrolled into view.
'use strict';

(function () {
  const data = JSON.parse(document.getElementById('page-data').textContent);
  const main = document.getElementById('page');
  const ROW = 24;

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

  // A section whose body is built the first time it is opened.
  function section(id, heading, open, build) {
    const summary = el('summary', {}, heading);
    const details = el('details', {id: id, class: 'section'}, summary);
    let built = false;
    const ensure = () => {
      if (!built) {
        built = true;
        details.appendChild(build());
      }
    };
    details.addEventListener('toggle', () => {
      if (details.open) ensure();
    });
    if (open) {
      details.open = true;
      ensure();
    }
    return {details, summary, ensure};
  }

  // ---- the run page ------------------------------------------------------

  function runPage() {
    const ids = data.ids;
    const nodeCount = ids.length;
    const metrics = data.metrics;
    const results = data.results;
    const errors = data.errors;

    const idOf = (n) => (n === null ? null : ids[n]);
    const idList = (list) => (list || []).map((n) => (n === null ? 'null' : ids[n])).join(' ');

    const references = new Uint8Array(nodeCount);
    for (const n of data.references) if (n !== null) references[n] = 1;

    // Per metric: its results, and how many of them have each value.
    const perMetric = metrics.map((name) => ({name, rows: 0, values: new Map(), errors: 0}));
    for (const r of results) {
      const m = perMetric[r[0]];
      m.rows += 1;
      const key = valueText(r[1]);
      const seen = m.values.get(key);
      if (seen) seen.count += 1;
      else m.values.set(key, {value: r[1], count: 1});
    }
    for (const e of errors) perMetric[e[0]].errors += 1;

    document.title = 'qd-dashboard: ' + data.title;
    main.appendChild(el('header', {}, el('h1', {}, 'Metrics of ', el('span', {class: 'model'}, data.title))));

    const artifactCount = data.artifactCount;
    main.appendChild(
      el('p', {class: 'summary', id: 'summary'},
        el('span', {}, count(artifactCount, 'artifact')),
        el('span', {}, count(results.length, 'result') + ' of ' + count(metrics.length, 'metric')),
        errors.length === 0
          ? el('span', {class: 'ok'}, 'no errors')
          : el('a', {class: 'bad', href: '#errors'}, count(errors.length, 'run') + ' raised')));

    const table = resultsSection();
    main.appendChild(metricCards(perMetric, table));
    if (errors.length > 0) main.appendChild(errorsSection());
    main.appendChild(hierarchySection());
    main.appendChild(table.section.details);

    // ---- metric cards ----

    function metricCards(list, tableSection) {
      const cards = el('div', {class: 'cards', id: 'metrics'});
      for (let i = 0; i < list.length; ++i) {
        const m = list[i];
        const values = [...m.values.values()].sort((a, b) => compareValues(a.value, b.value));
        const range = values.length === 0 ? 'no results'
          : values.length === 1 ? 'all ' + valueText(values[0].value)
          : valueText(values[0].value) + ' to ' + valueText(values[values.length - 1].value);
        const card = el('button', {class: 'card', type: 'button', title: 'Show the results of ' + m.name},
          el('span', {class: 'metric'}, m.name),
          el('span', {class: 'figures'}, count(m.rows, 'result') + ', ' + range),
          m.errors ? el('span', {class: 'bad'}, count(m.errors, 'error')) : null,
          distribution(values));
        card.addEventListener('click', () => tableSection.showMetric(i));
        cards.appendChild(card);
      }
      return cards;
    }

    // Bars of how many results have each value, binned where the values are
    // many; scalar counts only.
    function distribution(values) {
      const numeric = values.filter((v) => typeof v.value === 'number');
      if (numeric.length === 0) return null;
      let bars = numeric.map((v) => ({label: String(v.value), low: v.value, count: v.count}));
      if (bars.length > 24) {
        const low = numeric[0].value;
        const high = numeric[numeric.length - 1].value;
        const width = Math.ceil((high - low + 1) / 24);
        const bins = [];
        for (let b = 0; b < 24 && low + b * width <= high; ++b) {
          const from = low + b * width;
          const to = Math.min(high, from + width - 1);
          bins.push({label: from === to ? String(from) : from + '–' + to, low: from, count: 0});
        }
        for (const v of numeric) bins[Math.min(bins.length - 1, Math.floor((v.value - low) / width))].count += v.count;
        bars = bins;
      }
      const W = 220;
      const H = 60;
      const most = Math.max(...bars.map((b) => b.count));
      const step = W / bars.length;
      const picture = svg('svg', {class: 'chart', viewBox: `0 0 ${W} ${H + 14}`, width: W, height: H + 14,
        role: 'img'});
      picture.appendChild(svg('title', {}, 'How many results have each value'));
      bars.forEach((b, i) => {
        const h = Math.max(1, (b.count / most) * H);
        picture.appendChild(svg('rect', {x: i * step + 1, y: H - h, width: Math.max(1, step - 2), height: h,
          class: 'bar'}, svg('title', {}, `${b.label}: ${count(b.count, 'result')}`)));
      });
      picture.appendChild(svg('text', {x: 0, y: H + 12, class: 'axis'}, bars[0].label));
      if (bars.length > 1) {
        picture.appendChild(svg('text', {x: W, y: H + 12, class: 'axis', 'text-anchor': 'end'},
          bars[bars.length - 1].label));
      }
      return picture;
    }

    // ---- errors ----

    function errorsSection() {
      const s = section('errors', el('span', {class: 'bad'}, 'Errors (' + errors.length.toLocaleString('en') + ')'),
        true, () => {
          const list = new VirtualList('errors-list', (i) => {
            const e = errors[i];
            return el('div', {class: 'row error-row', role: 'row'},
              el('span', {class: 'c-metric', role: 'cell'}, metrics[e[0]]),
              el('span', {class: 'c-for', role: 'cell', title: idList(e[1])}, idList(e[1])),
              el('span', {class: 'c-message', role: 'cell', title: e[2]}, e[2]));
          });
          const body = el('div', {class: 'body'}, list.viewport);
          requestAnimationFrame(() => list.setCount(errors.length));
          return body;
        });
      return s.details;
    }

    // ---- hierarchy ----

    function hierarchySection() {
      const s = section('hierarchy', 'Hierarchy', false, buildTree);
      return s.details;
    }

    function buildTree() {
      // Children by source node, in relationship order.
      const edges = data.edges;
      const edgeCount = edges.length / 2;
      const start = new Uint32Array(nodeCount + 1);
      for (let e = 0; e < edgeCount; ++e) start[edges[2 * e] + 1] += 1;
      for (let n = 0; n < nodeCount; ++n) start[n + 1] += start[n];
      const childEdge = new Uint32Array(edgeCount);
      const fill = start.slice(0, nodeCount);
      for (let e = 0; e < edgeCount; ++e) childEdge[fill[edges[2 * e]]++] = e;
      const kind = new Map();
      for (let i = 0; i < data.kinds.length; i += 2) kind.set(data.kinds[i], data.kinds[i + 1]);
      const loose = new Set(data.loose);
      const code = new Map();
      for (let i = 0; i < data.code.length; i += 2) code.set(data.code[i], data.code[i + 1]);

      // Artifacts that no route from a root reaches are listed after the
      // roots, under one entry of their own.
      const roots = data.roots.filter((n) => n !== null);
      const reached = new Uint8Array(nodeCount);
      const stack = roots.slice();
      for (const n of roots) reached[n] = 1;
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
      const visible = roots.map((n) => entry(n, 0, -1, null));
      if (others.length > 0) {
        visible.push({node: -1, level: 0, edge: -1, parent: null, open: false, others: true});
      }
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

      let selected = null;
      const detail = el('div', {class: 'node-detail', id: 'node-detail'}, 'Select a node to see its details.');

      const toggle = (i) => {
        const e = visible[i];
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
          'aria-expanded': hasChildren(e) ? String(e.open) : null, 'data-index': i});
        row.style.paddingLeft = 0.4 + e.level * 1.25 + 'em';
        if (hasChildren(e)) {
          const button = el('button', {class: 'toggle', type: 'button', 'aria-expanded': String(e.open),
            title: e.open ? 'Fold' : 'Unfold'}, e.open ? '▾' : '▸');
          button.addEventListener('click', (event) => {
            event.stopPropagation();
            toggle(i);
          });
          row.appendChild(button);
        } else {
          row.appendChild(el('span', {class: 'toggle-space'}));
        }
        if (e.others) {
          row.appendChild(el('span', {class: 'tree-others'}, count(others.length, 'artifact') +
            ' outside the hierarchy'));
          return row;
        }
        const n = e.node;
        const isItem = n >= artifactCount;
        append(row, [
          el('span', {class: 'tree-id' + (references[n] ? ' reference' : '')}, ids[n]),
          isItem ? el('span', {class: 'mark'}, 'item') : el('span', {class: 'tree-type'}, data.typeNames[data.types[n]]),
          isItem ? null : el('span', {class: 'tree-address'}, data.addresses[n]),
          references[n] ? el('span', {class: 'mark reference'}, 'reference') : null,
          data.depth[n] >= 0 || data.breadth[n] >= 0
            ? el('span', {class: 'layers'}, 'depth ' + layer(data.depth[n]) + ', breadth ' + layer(data.breadth[n]))
            : null,
          e.edge >= 0 && kind.has(e.edge) ? el('span', {class: 'mark'}, 'kind ' + kind.get(e.edge)) : null,
          e.edge >= 0 && loose.has(e.edge) ? el('span', {class: 'mark loose'}, 'not connected') : null,
          e.cycle ? el('span', {class: 'mark'}, 'cycle') : null,
        ]);
        if (selected === e) row.classList.add('selected');
        row.addEventListener('click', () => {
          selected = e;
          showNode(n);
          list.draw();
        });
        return row;
      });

      function layer(v) {
        return v >= 0 ? String(v) : '-';
      }

      function showNode(n) {
        const isItem = n >= artifactCount;
        let uses = 0;
        for (const r of results) if ((r[2] && r[2].includes(n)) || (r[3] && r[3].includes(n))) ++uses;
        const show = el('button', {type: 'button', class: 'link'}, 'Show its ' + count(uses, 'result'));
        show.addEventListener('click', () => table.showArtifact(ids[n]));
        const text = code.has(n) ? data.texts[code.get(n)] : null;
        detail.replaceChildren();
        append(detail, [
          el('h3', {}, ids[n]),
          el('dl', {},
            el('dt', {}, 'type'), el('dd', {}, isItem ? 'item (not an artifact)' : data.typeNames[data.types[n]]),
            isItem ? null : [el('dt', {}, 'address'), el('dd', {}, data.addresses[n])],
            el('dt', {}, 'layer depth'), el('dd', {}, references[n] ? 'reference: walked through, not a layer'
              : layer(data.depth[n])),
            el('dt', {}, 'layer breadth'), el('dd', {}, layer(data.breadth[n]))),
          uses > 0 ? show : el('p', {}, 'No result names it.'),
          text !== null ? [el('h4', {}, 'Code'), el('pre', {class: 'code'}, text)] : null]);
      }

      const body = el('div', {class: 'body'},
        el('p', {class: 'hint'}, 'Each node shows its type, address and layer depth and breadth; ',
          el('span', {class: 'mark reference'}, 'reference'),
          ' marks a reference to another model, walked through and not counted as a layer.'),
        el('div', {class: 'tree-panes'}, list.viewport, detail));
      requestAnimationFrame(() => list.setCount(visible.length));
      return body;
    }

    // ---- results ----

    function resultsSection() {
      let api = null;
      const s = section('results', 'Results (' + results.length.toLocaleString('en') + ')', false, () => {
        const b = buildTable();
        api = b.api;
        return b.body;
      });
      const open = () => {
        s.details.open = true;
        s.ensure();
        s.details.scrollIntoView();
      };
      return {
        section: s,
        showMetric(m) {
          open();
          api.setMetric(m);
        },
        showArtifact(id) {
          open();
          api.setArtifact(id, true);
        },
      };
    }

    function buildTable() {
      const columns = [
        {key: 'metric', label: 'metric'},
        {key: 'value', label: 'value'},
        {key: 'artifacts', label: 'artifacts'},
        {key: 'for', label: 'for'},
      ];
      let order = null; // indices of the rows shown, in their order
      let sortKey = null;
      let descending = false;
      let metricFilter = -1;
      let artifactFilter = '';
      let wholeId = false;

      const metricSelect = el('select', {id: 'metric-filter', 'aria-label': 'metric'},
        el('option', {value: '-1'}, 'every metric'),
        metrics.map((m, i) => el('option', {value: String(i)}, m)));
      const artifactInput = el('input', {id: 'artifact-filter', type: 'search', placeholder: 'artifact id',
        'aria-label': 'artifact'});
      const wholeBox = el('input', {id: 'whole-id', type: 'checkbox'});
      const shown = el('span', {class: 'shown', id: 'shown'});
      const header = el('div', {class: 'row head', role: 'row'});
      const buttons = columns.map((c) => {
        const b = el('button', {type: 'button', class: 'c-' + c.key, 'data-key': c.key}, c.label);
        b.addEventListener('click', () => {
          descending = sortKey === c.key ? !descending : false;
          sortKey = c.key;
          update();
        });
        header.appendChild(el('span', {role: 'columnheader', class: 'c-' + c.key}, b));
        return b;
      });

      const list = new VirtualList('results-list', (i) => {
        const r = results[order[i]];
        const artifacts = idList(r[2]);
        const forIds = idList(r[3]);
        return el('div', {class: 'row result-row', role: 'row'},
          el('span', {class: 'c-metric', role: 'cell'}, metrics[r[0]]),
          el('span', {class: 'c-value', role: 'cell'}, valueText(r[1])),
          el('span', {class: 'c-artifacts', role: 'cell', title: artifacts}, artifacts),
          el('span', {class: 'c-for', role: 'cell', title: forIds}, forIds));
      });

      // Sort keys, made once per column when first sorted by it.
      const keys = {};
      const metricRank = new Uint32Array(metrics.length);
      metrics.map((m, i) => [m, i]).sort((a, b) => (a[0] < b[0] ? -1 : a[0] > b[0] ? 1 : 0))
        .forEach(([, i], rank) => { metricRank[i] = rank; });
      const compare = {
        metric: (a, b) => metricRank[results[a][0]] - metricRank[results[b][0]],
        value: (a, b) => compareValues(results[a][1], results[b][1]),
        artifacts: textCompare(2),
        for: textCompare(3),
      };
      function textCompare(column) {
        return (a, b) => {
          const k = keys[column] || (keys[column] = results.map((r) => idList(r[column])));
          return k[a] < k[b] ? -1 : k[a] > k[b] ? 1 : 0;
        };
      }

      function update() {
        let matches = null;
        if (artifactFilter !== '') {
          matches = new Uint8Array(nodeCount);
          const q = artifactFilter.toLowerCase();
          for (let n = 0; n < nodeCount; ++n) {
            if (wholeId ? ids[n] === artifactFilter : ids[n].toLowerCase().includes(q)) matches[n] = 1;
          }
        }
        const names = (list) => list && list.some((n) => n !== null && matches[n]);
        const picked = [];
        for (let i = 0; i < results.length; ++i) {
          const r = results[i];
          if (metricFilter >= 0 && r[0] !== metricFilter) continue;
          if (matches && !names(r[2]) && !names(r[3])) continue;
          picked.push(i);
        }
        if (sortKey) {
          const c = compare[sortKey];
          picked.sort(descending ? (a, b) => c(b, a) || a - b : (a, b) => c(a, b) || a - b);
        }
        order = picked;
        for (const b of buttons) {
          const key = b.getAttribute('data-key');
          b.parentNode.setAttribute('aria-sort', key !== sortKey ? 'none' : descending ? 'descending' : 'ascending');
          b.textContent = b.getAttribute('data-key') + (key !== sortKey ? '' : descending ? ' ▼' : ' ▲');
        }
        shown.textContent = order.length === results.length
          ? 'all ' + count(results.length, 'row')
          : order.length.toLocaleString('en') + ' of ' + count(results.length, 'row');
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
      wholeBox.addEventListener('change', () => {
        wholeId = wholeBox.checked;
        update();
      });
      metricSelect.addEventListener('change', () => {
        metricFilter = Number(metricSelect.value);
        update();
      });

      const body = el('div', {class: 'body'},
        el('div', {class: 'toolbar'},
          el('label', {}, 'Metric ', metricSelect),
          el('label', {}, 'Artifact ', artifactInput),
          el('label', {}, wholeBox, ' whole id'),
          shown),
        el('div', {class: 'table', role: 'table'}, header, list.viewport));
      requestAnimationFrame(update);
      return {
        body,
        api: {
          setMetric(m) {
            metricFilter = m;
            metricSelect.value = String(m);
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
        },
      };
    }
  }

  if (data.kind === 'run') runPage();
  document.documentElement.setAttribute('data-drawn', '');
})();
