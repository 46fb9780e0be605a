// A large model with one outlier, in a real browser: among 10,000 results
// the one a hundred times the greatest of the others keeps a visible bar of its own, comes
// first on its card and leads to its node; above its limit, it is marked on
// the folded tree's root; the hierarchy and results of so many rows stay
// folded until asked for.
import {before, describe, test} from 'node:test';
import assert from 'node:assert/strict';
import {writeFileSync} from 'node:fs';
import {join} from 'node:path';
import {open, out, run, screenshot, treeRows} from './pages.mjs';

const COUNT = 10000;
const OUTLIER = 7777;

describe('a model with one outlier among 10,000 results', () => {
  const model = join(out, 'page-outlier.json');
  const file = join(out, 'outlier.html');
  before(() => {
    // A root over 10,000 subsystems with 1 to 30 blocks each, but one with
    // 3,000: the bars are ranges, nearly all of them empty.
    const id = (i) => 'sub' + i;
    const artifacts = [{id: 'root', type: 'qd_model', address: 'Root'}];
    const relationships = [];
    const blocks = {};
    for (let i = 0; i < COUNT; ++i) {
      artifacts.push({id: id(i), type: 'qd_subsystem', address: 'Root/S' + i});
      relationships.push({source: 'root', destination: id(i)});
      blocks[id(i)] = i === OUTLIER ? 3000 : (i % 30) + 1;
    }
    writeFileSync(model, JSON.stringify({format: 'qd-model', version: 1, artifacts, relationships,
      interpreter: {'metric.internal.algorithms.BlockCount': blocks}}));
    run(['run', model, '--html', file, '--metric', 'qdcomp.QuadrelBlocks', '--max', 'qdcomp.QuadrelBlocks=100'], [3]);
  });

  test('shows the outlier\'s bar, lists it first and marks it in the folded tree', async (t) => {
    const page = await open(file, t);
    const card = await page.$eval('#metrics .card', (c) => ({
      worst: [...c.querySelectorAll('.worst-entry')].map((e) => [...e.children].map((x) => x.textContent)),
      bars: [...c.querySelectorAll('.chart .bar')].map((b) => ({
        title: b.querySelector('title').textContent,
        height: b.getBoundingClientRect().height,
        max: b.classList.contains('max'),
      })),
      counts: [...c.querySelectorAll('.chart .count')].map((e) => e.textContent),
      max: c.querySelector('.chart .max-label').textContent,
      scale: c.querySelector('.chart .scale')?.textContent,
      limit: c.querySelector('.chart .limit-label')?.textContent,
    }));
    assert.deepEqual(card.worst[0], ['3000', 'sub' + OUTLIER, 'Root/S' + OUTLIER]);
    // Then the next highest, 30, in the model's order.
    assert.deepEqual(card.worst.slice(1).map((e) => e[0] + ' ' + e[1]), ['30 sub29', '30 sub59', '30 sub89',
      '30 sub119']);
    // Ranges of 125, the one that holds the limit split at it.
    const filled = card.bars.filter((b) => !b.title.endsWith(': 0 results'));
    assert.deepEqual(filled.map((b) => b.title), ['1–100: 9,999 results', '2876–3000: 1 result']);
    assert.ok(card.bars.length === 25 && card.bars[1].title === '101–125: 0 results');
    const outlier = card.bars[card.bars.length - 1];
    assert.ok(outlier.height >= 3, `the outlier's bar is ${outlier.height} px high`);
    assert.ok(outlier.max);
    assert.deepEqual(card.counts, ['9.9k', '1']);
    assert.equal(card.max, 'max 3000');
    assert.equal(card.scale, 'heights: log scale');
    assert.equal(card.limit, 'limit 100');

    // So many rows stay folded, and the root tells what is below it.
    assert.equal(await page.$eval('#results', (d) => d.open), false);
    assert.equal(await page.$eval('#hierarchy', (d) => d.open), false);
    await page.evaluate(() => {
      document.getElementById('hierarchy').open = true;
    });
    await page.waitForSelector('#hierarchy .tree-row');
    assert.deepEqual(await treeRows(page), [['root', ['below: above a limit'], 'row tree-row']]);
    await screenshot(page, 'run-outlier.png', {openAll: false});

    // Its entry leads to its node, unfolded to, and to its row.
    await page.click('#metrics .worst-entry');
    await page.waitForSelector('#hierarchy .tree-row.selected');
    await page.waitForSelector('#results .result-row.selected');
    assert.equal(await page.$eval('#hierarchy .tree-row.selected .tree-id', (e) => e.textContent), 'sub' + OUTLIER);
    const row = await page.$eval('#results .result-row.selected', (r) => [r.className,
      ...[...r.querySelectorAll('[role=cell]')].map((c) => c.textContent)]);
    assert.deepEqual(row, ['row result-row over selected', 'qdcomp.QuadrelBlocks', '3000', 'sub' + OUTLIER,
      'sub' + OUTLIER]);
  });
});
