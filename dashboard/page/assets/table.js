// The run page's table of results: filtered by metric, artifact and limit,
// sorted by any column.
import {NO_NODE} from './codec.js';
import {
  summary,
  OPEN,
  el,
  append,
  idNodes,
  identifier,
  count,
  valueText,
  compareValues,
  VirtualList,
  section,
  CLASS_NAMES,
  classMark,
  overClass,
} from './shared.js';

// The results table; showMetric, showArtifact and showRow open it.
export function resultsSection(model) {
  let api = null;
  const s = section(
    'results',
    'Results (' + summary.results.toLocaleString('en') + ')',
    summary.results <= OPEN,
    () => {
      const body = el('div', {class: 'body'});
      api = model.then((m) => buildTable(m, body));
      return body;
    },
  );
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
    // Every metric's results above their limit.
    async showOver() {
      (await open()).setOver();
      s.details.scrollIntoView();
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
    for (const n of list) if (n !== NO_NODE && matches[n]) return true;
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
  metrics
    .map((name, i) => [name, i])
    .sort((a, b) => (a[0] < b[0] ? -1 : a[0] > b[0] ? 1 : 0))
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
  return el(
    'div',
    {class: 'row result-row' + overClass(m, r) + (r === highlighted ? ' selected' : ''), role: 'row'},
    el('span', {class: 'c-metric', role: 'cell'}, identifier(metrics[m.metricOf(r)])),
    el(
      'span',
      {class: 'c-value', role: 'cell'},
      valueText(m.valueOf(r)),
      m.classOf[r] ? ' ' : null,
      classMark(CLASS_NAMES[m.classOf[r]]),
    ),
    el('span', {class: 'c-artifacts', role: 'cell', title: artifacts.join(' ')}, idNodes(artifacts)),
    el('span', {class: 'c-for', role: 'cell', title: forIds.join(' ')}, idNodes(forIds)),
  );
}

// The filters above the table, each change given to `changed`; set()
// shows a filter chosen elsewhere.
function tableToolbar(metrics, filter, changed) {
  const metricSelect = el(
    'select',
    {id: 'metric-filter', 'aria-label': 'metric'},
    el('option', {value: '-1'}, 'every metric'),
    metrics.map((name, i) => el('option', {value: String(i)}, name)),
  );
  const artifactInput = el('input', {
    id: 'artifact-filter',
    type: 'search',
    placeholder: 'artifact id',
    'aria-label': 'artifact',
  });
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
  const element = el(
    'div',
    {class: 'toolbar'},
    el('label', {}, 'Metric ', metricSelect),
    el('label', {}, 'Artifact ', artifactInput),
    el('label', {}, wholeBox, ' whole id'),
    summary.limited ? el('label', {}, overBox, ' only above their limits') : null,
    shown,
  );
  return {
    element,
    shown,
    set(values) {
      Object.assign(filter, values);
      metricSelect.value = String(filter.metric);
      artifactInput.value = filter.artifact;
      wholeBox.checked = filter.wholeId;
      overBox.checked = filter.onlyOver;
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
    toolbar.shown.textContent =
      order.length === m.resultCount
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
    setOver() {
      toolbar.set({metric: -1, artifact: '', onlyOver: true});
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
