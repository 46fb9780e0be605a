// The run page: the summary (the figures, a card of each metric with its
// worst results and the distribution of its values) drawn at once, the
// errors, the hierarchy and the results from the detail.
import {numbers, texts, resultRows, NO_NODE} from './codec.js';
import {
  summary,
  main,
  detailReady,
  el,
  svg,
  literal,
  idNodes,
  identifier,
  count,
  aboveLimit,
  compact,
  valueText,
  compareCounts,
  isAbove,
  VirtualList,
  section,
  CLASS_NAMES,
  classMark,
} from './shared.js';
import {gateSection} from './gate.js';
import {hierarchySection} from './tree.js';
import {resultsSection} from './table.js';

// ---- the run page: the summary ----------------------------------------

export function runPage() {
  const metrics = summary.metrics;
  document.title = 'qd-dashboard: ' + summary.title;
  main.appendChild(el('header', {}, el('h1', {}, 'Metrics of ', literal(summary.title, 'model'))));
  // The detail, decoded once for every section.
  const model = detailReady.then(decode);
  const table = resultsSection(model);
  const tree = hierarchySection(model);
  const goTo = async (metric, row, node) => {
    await Promise.all([node === null ? null : tree.reveal(node), table.showRow(metric, row)]);
    (node === null ? table.section : tree.section).details.scrollIntoView();
  };
  // The gate's verdict first, its entries leading where the cards' do; a
  // fixed one, of the baseline, to the node of its id where the model
  // still has one.
  const showId = async (id) => {
    const m = await model;
    for (let n = 0; n < m.nodeCount; ++n) {
      if (m.id(n) === id) {
        await tree.reveal(n);
        tree.section.details.scrollIntoView();
        return true;
      }
    }
    return false;
  };
  if (summary.gate) main.appendChild(gateSection(summary.gate, goTo, showId));
  main.appendChild(
    el(
      'p',
      {class: 'summary', id: 'summary'},
      el('span', {}, count(summary.artifacts, 'artifact')),
      el('span', {}, count(summary.results, 'result') + ' of ' + count(metrics.length, 'metric')),
      summary.errors === 0
        ? el('span', {class: 'ok'}, 'no errors')
        : el('a', {class: 'bad', href: '#errors'}, count(summary.errors, 'run') + ' raised'),
      !summary.limited
        ? null
        : summary.violations === 0
          ? el('span', {class: 'ok', id: 'limits'}, 'all within their limits')
          : el('a', {class: 'bad', id: 'limits', href: '#results'}, aboveLimit(summary.violations)),
    ),
  );

  // The count above the limits leads to those results.
  document.getElementById('limits')?.addEventListener('click', (event) => {
    event.preventDefault();
    table.showOver();
  });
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
    const range =
      v.min === null
        ? m.lists
          ? count(m.lists, 'list')
          : 'no values'
        : compareCounts(v.min, v.max) === 0
          ? 'all ' + v.min
          : v.min + ' to ' + v.max;
    const show = el(
      'button',
      {class: 'show', type: 'button', title: 'Show the results of ' + m.name},
      identifier(m.name, 'metric'),
    );
    show.addEventListener('click', () => table.showMetric(i));
    cards.appendChild(
      el(
        'div',
        {class: 'card'},
        show,
        el('span', {class: 'figures'}, count(m.results, 'result') + ', ' + range),
        m.errors ? el('span', {class: 'bad'}, count(m.errors, 'error')) : null,
        m.limit === null
          ? null
          : m.violations === 0
            ? el('span', {class: 'ok limit'}, 'within its limit ' + m.limit)
            : el(
                'span',
                {class: (m.classes && m.classes[0] + m.classes[1] === 0 ? 'debt' : 'bad') + ' limit'},
                aboveLimit(m.violations) + ' ' + m.limit,
              ),
        m.classes ? classCounts(m.classes) : null,
        worstList(m, i, goTo),
        distribution(v, m.limit),
      ),
    );
  });
  return cards;
}

// The metric's worst results, each leading to its node and its row.
function worstList(m, metric, goTo) {
  if (m.worst.length === 0) return null;
  const list = el('ol', {class: 'worst', 'aria-label': 'The highest values'});
  for (const [row, value, node, id, address, violation] of m.worst) {
    // A gated run's entry says its class; kept debt is not marked as over.
    const over = violation === undefined ? m.limit !== null && isAbove(value, m.limit) : violation !== null;
    const kept = violation === 'kept';
    const button = el(
      'button',
      {
        type: 'button',
        class: 'worst-entry' + (kept ? ' kept' : over ? ' over' : ''),
        title: 'Show it in the hierarchy and the results',
      },
      el('span', {class: 'worst-value'}, valueText(value)),
      classMark(violation),
      id === null ? el('span', {class: 'worst-id'}, 'the empty artifact') : literal(id, 'worst-id'),
      address === null || address === '' ? null : literal(address, 'worst-address'),
    );
    button.addEventListener('click', () => goTo(metric, row, node));
    list.appendChild(el('li', {}, button));
  }
  return list;
}

// A metric's violations by class, those of none left out.
function classCounts(classes) {
  return el(
    'span',
    {class: 'classes'},
    classes.map((n, i) => (n === 0 ? null : [' ', classMark(CLASS_NAMES[i + 1]), ' ', String(n)])),
  );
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
  const height = (c) => (c === 0 ? 0 : Math.max(MIN_BAR, (log ? Math.log(c + 1) / Math.log(most + 1) : c / most) * H));
  const label = (b) => (compareCounts(b[0], b[1]) === 0 ? String(b[0]) : b[0] + '–' + b[1]);
  const below = log ? 41 : 28;
  const picture = svg('svg', {
    class: 'chart',
    viewBox: `0 0 ${W} ${top + H + below}`,
    width: W,
    height: top + H + below,
    role: 'img',
  });
  picture.appendChild(svg('title', {}, 'How many results have each value' + (log ? ' (log scale)' : '')));
  // The bar of the greatest value is the last.
  const base = top + H;
  bars.forEach((b, i) => {
    const h = height(b[2]);
    const x = i * step + 1;
    const isMax = i === bars.length - 1;
    const over = limit !== null && compareCounts(b[1], limit) > 0;
    picture.appendChild(
      svg(
        'rect',
        {
          x,
          y: base - h,
          width: Math.max(1, step - 2),
          height: h,
          class: 'bar' + (over ? ' over' : '') + (isMax ? ' max' : ''),
        },
        svg('title', {}, `${label(b)}: ${count(b[2], 'result')}`),
      ),
    );
    if (b[2] === 0) return;
    const cx = x + (step - 2) / 2;
    picture.appendChild(
      upright
        ? svg('text', {class: 'count', transform: `translate(${cx + 3},${base - h - 2}) rotate(-90)`}, compact(b[2]))
        : svg('text', {class: 'count', x: cx, y: base - h - 2, 'text-anchor': 'middle'}, compact(b[2])),
    );
  });
  picture.appendChild(svg('line', {class: 'baseline', x1: 0, x2: bars.length * step, y1: base, y2: base}));
  if (limit !== null) {
    const x = limitPosition(bars, limit, step);
    picture.appendChild(svg('line', {class: 'limit-line', x1: x, x2: x, y1: 2, y2: base}));
    picture.appendChild(
      svg(
        'text',
        {class: 'axis limit-label', x: Math.min(x + 2, W - 2), y: 9, 'text-anchor': x + 2 > W - 40 ? 'end' : 'start'},
        'limit ' + limit,
      ),
    );
  }
  // Each bar's values while they are few, else those of the first and
  // the last, kept within the chart.
  if (bars.length <= 8) {
    bars.forEach((b, i) =>
      picture.appendChild(
        svg('text', {x: i * step + step / 2, y: base + 12, class: 'axis', 'text-anchor': 'middle'}, label(b)),
      ),
    );
  } else {
    picture.appendChild(svg('text', {x: 0, y: base + 12, class: 'axis'}, label(bars[0])));
    picture.appendChild(
      svg(
        'text',
        {x: bars.length * step, y: base + 12, class: 'axis', 'text-anchor': 'end'},
        label(bars[bars.length - 1]),
      ),
    );
  }
  picture.appendChild(
    svg(
      'text',
      {x: Math.max(bars.length * step, 48), y: base + 25, class: 'axis max-label', 'text-anchor': 'end'},
      'max ' + values.max,
    ),
  );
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
    // A gated run's class of each row above its limit (CLASS_NAMES).
    classOf: new Uint8Array(summary.results),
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
      return f.length > 0 ? f[0] : NO_NODE;
    },
    names: (list) => Array.from(list || [], (n) => (n === NO_NODE || n === null ? 'null' : id(n))),
  };
  m.idList = (list) => m.names(list).join(' ');
  for (const n of numbers(d.references)) m.references[n] = 1;
  for (const r of m.overRows) m.over[r] = 1;
  if (d.classes) numbers(d.classes).forEach((c, i) => (m.classOf[m.overRows[i]] = c));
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
        return el(
          'div',
          {class: 'row error-row', role: 'row'},
          el('span', {class: 'c-metric', role: 'cell'}, identifier(summary.metrics[e[0]].name)),
          el('span', {class: 'c-for', role: 'cell', title: names.join(' ')}, idNodes(names)),
          el('span', {class: 'c-message', role: 'cell', title: e[2]}, literal(e[2])),
        );
      });
      body.appendChild(list.viewport);
      requestAnimationFrame(() => list.setCount(m.errors.length));
    });
    return body;
  }).details;
}
