// The run page's gate, for a run checked against a baseline: the verdict,
// the run it was checked against, the count of each class and the failing
// violations, each leading to its node and its row; then those the
// baseline had that are none now.
import {summary, el, literal, identifier, valueText, classMark} from './shared.js';

export function gateSection(gate, goTo, showId) {
  const b = gate.baseline;
  const against = [
    'against run ',
    String(b.run),
    b.label !== '' ? [' (', literal(b.label), ', ', b.time, ')'] : [' (', b.time, ')'],
  ];
  const counts = [
    ['new', gate.new],
    ['worse', gate.worse],
    ['kept', gate.kept],
  ].map(([name, n]) => el('span', {class: 'class-count'}, classMark(name), ' ', n.toLocaleString('en')));
  if (gate.fixed) counts.push(el('span', {class: 'class-count'}, classMark('fixed'), ' ', String(gate.fixed.length)));
  return el(
    'section',
    {class: 'gate ' + (gate.passed ? 'passed' : 'failed'), id: 'gate'},
    el(
      'p',
      {class: 'verdict-line'},
      el(
        'span',
        {class: 'gate-verdict ' + (gate.passed ? 'ok' : 'bad'), id: 'gate-verdict'},
        gate.passed ? 'Gate passed' : 'Gate failed',
      ),
      ' ',
      el('span', {class: 'against', id: 'gate-baseline'}, against),
    ),
    el(
      'p',
      {class: 'class-counts', id: 'gate-counts'},
      counts.map((c, i) => (i === 0 ? c : [', ', c])),
    ),
    failingList(gate, goTo),
    gate.fixed ? fixedList(gate.fixed, showId) : null,
  );
}

// Each failing violation: its class, metric, value and limit, and the
// artifact it is about, leading there.
function failingList(gate, goTo) {
  if (gate.failing === 0) return null;
  const list = el('ol', {class: 'failing', id: 'gate-failing', 'aria-label': 'The violations that fail the gate'});
  for (const [row, metric, name, value, limit, before, node, id, address] of gate.failingList) {
    const button = el(
      'button',
      {type: 'button', class: 'failing-entry', title: 'Show it in the hierarchy and the results'},
      classMark(name),
      ' ',
      identifier(summary.metrics[metric].name, 'metric'),
      ' ',
      el('span', {class: 'worst-value'}, valueText(value)),
      ' above ' + limit,
      before === null ? '' : ' (was ' + valueText(before) + ')',
      ' ',
      id === null ? el('span', {class: 'worst-id'}, 'the empty artifact') : literal(id, 'worst-id'),
      address === null || address === '' ? null : [' ', literal(address, 'worst-address')],
    );
    button.addEventListener('click', () => goTo(metric, row, node));
    list.appendChild(el('li', {}, button));
  }
  const rest = gate.failing - gate.failingList.length;
  return [
    list,
    rest > 0 ? el('p', {class: 'hint'}, 'and ' + rest.toLocaleString('en') + ' more: see the results') : null,
  ];
}

// The baseline's violations that are none now: [metric, artifacts, for,
// value and limit in the baseline], named by the baseline's ids; each
// leads to the node of the artifact it was about where the model still
// has one, and says so where it has none.
function fixedList(fixed, showId) {
  if (fixed.length === 0) return null;
  const ids = (list) => list.map((n) => (n === null ? 'null' : n)).join(' ');
  return el(
    'ul',
    {class: 'fixed', id: 'gate-fixed', 'aria-label': 'The violations of the baseline that are none now'},
    fixed.map(([metric, artifacts, forIds, before, limit]) => {
      const subject = artifacts.length > 0 ? artifacts[0] : forIds.length > 0 ? forIds[0] : null;
      const button = el(
        'button',
        {type: 'button', class: 'failing-entry', title: 'Show it in the hierarchy', disabled: subject === null},
        classMark('fixed'),
        ' ',
        identifier(metric, 'metric'),
        ' ',
        literal(ids(artifacts.length > 0 ? artifacts : forIds), 'worst-id'),
        ' was ' + valueText(before) + ' above ' + limit,
      );
      button.addEventListener('click', async () => {
        if (!(await showId(subject))) {
          button.disabled = true;
          button.appendChild(el('span', {class: 'hint'}, ' (gone from the model)'));
        }
      });
      return el('li', {}, button);
    }),
  );
}
