// The history page: the stored runs of a model, a chart of each metric
// over them, and the last difference between two runs.
import {
  summary,
  main,
  el,
  svg,
  literal,
  idNodes,
  identifier,
  count,
  aboveLimit,
  compact,
  valueText,
  VirtualList,
  section,
} from './shared.js';

// A run's name on the page: its label, else its number.
const runName = (run) => (run.label !== '' ? run.label : '#' + run.run);

export function historyPage() {
  const runs = summary.runs;
  document.title = 'qd-dashboard history: ' + summary.title;
  main.appendChild(el('header', {}, el('h1', {}, 'History of ', literal(summary.title, 'model'))));
  const d = summary.difference;
  const byRun = new Map(runs.map((r) => [r.run, r]));
  const name = (run) => literal(runName(run));
  const last = runs[runs.length - 1];
  main.appendChild(
    el(
      'p',
      {class: 'summary', id: 'summary'},
      el('span', {}, count(runs.length, 'run')),
      runs.length > 0 ? el('span', {}, 'from ', name(runs[0]), ' to ', name(last)) : null,
      runs.length > 0 ? el('span', {}, 'last run: ', verdict(last.verdict, last.errors)) : null,
      d === null
        ? null
        : el(
            'a',
            {href: '#difference'},
            d.changed + d.appeared + d.disappeared === 0
              ? ['no difference between ', name(byRun.get(d.from)), ' and ', name(byRun.get(d.to))]
              : [
                  name(byRun.get(d.from)),
                  ' → ',
                  name(byRun.get(d.to)),
                  `: ${count(d.changed, 'row')} changed, ` + `${d.appeared} appeared, ${d.disappeared} disappeared`,
                ],
          ),
    ),
  );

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

// The ticks of an axis up to `top` (axisTop): 0, the middle and the top,
// each a whole number, for the values are counts; where the middle is not
// one (a top of 1 or 5), every whole number up to the top.
function axisTicks(top) {
  return Number.isInteger(top / 2) ? [0, top / 2, top] : Array.from({length: top + 1}, (_, i) => i);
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
// percentile, and the maximum its violations broke where they tell it], or
// null where it has none; the greatest value and the percentile are null
// where the run has only lists.
const greatestOf = (f) => (f && f[0] > f[3] && typeof f[2] === 'number' ? f[2] : null);
const percentileOf = (f) => (f && f[0] > f[3] && typeof f[4] === 'number' ? f[4] : null);
const limitOf = (f) => (f && f.length > 5 ? Number(f[5]) : null);

// A metric over the runs: its greatest value and its 90th percentile in
// each run, and the change of the greatest from the run before the last.
function historyCard(m, runs) {
  const series = m.series;
  const last = series[series.length - 1];
  const before = series.length > 1 ? series[series.length - 2] : null;
  let change = null;
  if (greatestOf(last) !== null && greatestOf(before) !== null) {
    const delta = greatestOf(last) - greatestOf(before);
    change = el(
      'span',
      {class: 'delta'},
      delta === 0 ? 'max unchanged' : 'max ' + (delta > 0 ? '▲ +' : '▼ −') + Math.abs(delta),
    );
  }
  const figures =
    last === null
      ? 'not in the last run'
      : greatestOf(last) === null
        ? count(last[0], 'result') + ' in the last run'
        : `last run: max ${last[2]}, 90th percentile ${last[4]}, ${count(last[0], 'result')}`;
  return el(
    'div',
    {class: 'card'},
    identifier(m.name, 'metric'),
    el('span', {class: 'figures'}, figures),
    change,
    el(
      'span',
      {class: 'legend'},
      el('span', {class: 'key max'}, 'max'),
      el('span', {class: 'key p90'}, '90th percentile'),
    ),
    historyChart(m, runs),
  );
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
  const top = axisTop(Math.max(0, ...series.map((f) => Math.max(greatestOf(f) ?? 0, limitOf(f) ?? 0))));
  const x = (i) => (runs.length === 1 ? (LEFT + W) / 2 : LEFT + 8 + (i * (W - LEFT - 16)) / (runs.length - 1));
  const y = (v) => TOP + H - (v / top) * H;
  const picture = svg('svg', {
    class: 'chart history-chart',
    viewBox: `0 0 ${W} ${TOP + H + BOTTOM}`,
    width: W,
    height: TOP + H + BOTTOM,
    role: 'img',
  });
  picture.appendChild(svg('title', {}, 'The greatest value of ' + m.name + ' and its 90th percentile in each run'));
  // The axis of values, its ticks and its name.
  picture.appendChild(svg('line', {class: 'axis-line', x1: LEFT, x2: LEFT, y1: TOP, y2: TOP + H}));
  picture.appendChild(svg('line', {class: 'axis-line', x1: LEFT, x2: W, y1: TOP + H, y2: TOP + H}));
  for (const t of axisTicks(top)) {
    picture.appendChild(svg('line', {class: 'grid', x1: LEFT, x2: W, y1: y(t), y2: y(t)}));
    picture.appendChild(svg('text', {class: 'axis tick', x: LEFT - 3, y: y(t) + 3, 'text-anchor': 'end'}, compact(t)));
  }
  picture.appendChild(
    svg(
      'text',
      {class: 'axis axis-name', 'text-anchor': 'middle', transform: `translate(9,${TOP + H / 2}) rotate(-90)`},
      'value',
    ),
  );
  const line = (of, className) => {
    const points = [];
    series.forEach((f, i) => {
      if (of(f) !== null) points.push(`${x(i)},${y(of(f))}`);
    });
    if (points.length > 1) picture.appendChild(svg('polyline', {points: points.join(' '), class: className}));
  };
  limitSteps(picture, series, runs, x, y);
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
    picture.appendChild(
      svg(
        'text',
        {class: 'axis run-label', 'text-anchor': 'end', transform: `translate(${x(i) + 3},${TOP + H + 8}) rotate(-45)`},
        svg('title', {}, whole),
        shown,
      ),
    );
  });
  return picture;
}

// The limit of each run that tells it, a dashed step across the run's
// place on the axis, its value written over the last.
function limitSteps(picture, series, runs, x, y) {
  const half = runs.length === 1 ? 20 : (x(1) - x(0)) / 2;
  let last = -1;
  series.forEach((f, i) => {
    const limit = limitOf(f);
    if (limit === null) return;
    last = i;
    picture.appendChild(
      svg(
        'line',
        {class: 'limit-line', x1: x(i) - half, x2: x(i) + half, y1: y(limit), y2: y(limit)},
        svg('title', {}, `${runName(runs[i])}: limit ${f[5]}`),
      ),
    );
  });
  if (last < 0) return;
  picture.appendChild(
    svg(
      'text',
      {class: 'axis limit-label', x: x(last), y: y(limitOf(series[last])) - 3, 'text-anchor': 'middle'},
      'limit ' + series[last][5],
    ),
  );
}

function runsSection(runs) {
  return section('runs', 'Runs (' + runs.length.toLocaleString('en') + ')', true, () => {
    const table = el(
      'table',
      {class: 'runs'},
      el(
        'thead',
        {},
        el(
          'tr',
          {},
          ['run', 'label', 'time', 'model', 'digest', 'results', 'errors', 'violations', 'verdict'].map((h) =>
            el('th', {}, h),
          ),
        ),
      ),
    );
    const body = el('tbody');
    for (const run of runs) {
      body.appendChild(
        el(
          'tr',
          {},
          el('td', {}, String(run.run)),
          el('td', {class: 'run-label'}, literal(runName(run))),
          el('td', {}, run.time),
          el('td', {class: 'c-artifacts'}, literal(run.model)),
          el('td', {class: 'digest', title: run.digest}, run.digest.slice(0, 12)),
          el('td', {class: 'c-value'}, String(run.results)),
          el('td', {class: 'c-value'}, run.errors ? el('span', {class: 'bad'}, String(run.errors)) : '0'),
          el('td', {class: 'c-value'}, run.violations ? el('span', {class: 'bad'}, String(run.violations)) : '0'),
          el('td', {class: 'c-verdict'}, verdict(run.verdict, run.errors)),
        ),
      );
    }
    table.appendChild(body);
    return el('div', {class: 'body'}, table);
  }).details;
}

function differenceSection(d, byRun) {
  const heading = ['Last difference: ', literal(runName(byRun.get(d.from))), ' → ', literal(runName(byRun.get(d.to)))];
  return section('difference', heading, true, (detail) => {
    const changes = detail.changes;
    const names = summary.metrics.map((m) => m.name);
    const ids = (list) => list.map((n) => (n === null ? 'null' : n));
    // As `diff` writes them: no value is "-", and so is a delta of lists.
    const value = (v) => (v === null ? '-' : valueText(v));
    let order = changes.map((_, i) => i);
    const metricSelect = el(
      'select',
      {id: 'difference-metric', 'aria-label': 'metric'},
      el('option', {value: '-1'}, 'every metric'),
      names.map((n, i) => el('option', {value: String(i)}, n)),
    );
    const artifactInput = el('input', {
      id: 'difference-artifact',
      type: 'search',
      placeholder: 'artifact id',
      'aria-label': 'artifact',
    });
    const shown = el('span', {class: 'shown'});
    const list = new VirtualList('difference-list', (i) => {
      const c = changes[order[i]];
      // Artifacts that changed as `diff` writes them: before -> after.
      const title = (c[6] === null ? '' : ids(c[6]).join(' ') + ' -> ') + ids(c[1]).join(' ');
      const artifacts = c[6] === null ? idNodes(ids(c[1])) : [idNodes(ids(c[6])), ' -> ', idNodes(ids(c[1]))];
      return el(
        'div',
        {class: 'row change-row', role: 'row'},
        el('span', {class: 'c-metric', role: 'cell'}, identifier(names[c[0]])),
        el('span', {class: 'c-value', role: 'cell'}, value(c[3])),
        el('span', {class: 'c-value', role: 'cell'}, value(c[4])),
        el('span', {class: 'c-value c-delta', role: 'cell'}, c[5] === null ? '-' : c[5]),
        el('span', {class: 'c-for', role: 'cell', title: ids(c[2]).join(' ')}, idNodes(ids(c[2]))),
        el('span', {class: 'c-artifacts', role: 'cell', title}, artifacts),
      );
    });
    const update = () => {
      const metric = Number(metricSelect.value);
      const q = artifactInput.value.toLowerCase();
      const has = (nodes) => nodes.some((n) => n !== null && n.toLowerCase().includes(q));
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
    const header = el(
      'div',
      {class: 'row head', role: 'row'},
      ['metric', 'before', 'after', 'delta', 'for', 'artifacts'].map((h) => el('span', {role: 'columnheader'}, h)),
    );
    requestAnimationFrame(update);
    return el(
      'div',
      {class: 'body'},
      changes.length === 0 ? el('p', {}, 'No row changed.') : null,
      el(
        'div',
        {class: 'toolbar'},
        el('label', {}, 'Metric ', metricSelect),
        el('label', {}, 'Artifact ', artifactInput),
        shown,
      ),
      el('div', {class: 'table difference', role: 'table'}, header, list.viewport),
    );
  }).details;
}
