// The page's compact encodings read back by the page's own decoders
// (the module dashboard/page/assets/codec.js) from what the C++ writers wrote
// (page_codec_cases): every number, text and result row as it went in.
//
// Environment: QD_PAGE_CODEC_CASES (the built page_codec_cases),
// QD_PAGE_CODEC (codec.js).
import {test} from 'node:test';
import assert from 'node:assert/strict';
import {execFileSync} from 'node:child_process';
import {pathToFileURL} from 'node:url';

for (const name of ['QD_PAGE_CODEC_CASES', 'QD_PAGE_CODEC']) {
  if (!process.env[name]) throw new Error(`${name} is not set (the tests are run by CTest, which sets it)`);
}
const cases = JSON.parse(execFileSync(process.env.QD_PAGE_CODEC_CASES, {encoding: 'utf8'}));
const codec = await import(pathToFileURL(process.env.QD_PAGE_CODEC));

test('numbers read back as they were written, one digit to seven', () => {
  for (const c of cases.numbers) {
    assert.deepEqual(Array.from(codec.numbers(c.encoded)), c.numbers, c.encoded.slice(0, 40));
  }
});

test('texts read back whole, each at its length in UTF-16 units', () => {
  const {texts, encoded} = cases.texts;
  const at = codec.texts(encoded.idText, encoded.idLengths);
  assert.equal(at.count, texts.length);
  assert.deepEqual(Array.from({length: at.count}, (_, i) => at(i)), texts);
});

test('result rows read back with their metric, value, artifacts and what they were run for', () => {
  const {rows, encoded} = cases.rows;
  const read = codec.resultRows(encoded.rows, encoded.bigValues, rows.length);
  const node = (n) => (n === null ? codec.NO_NODE : n);
  const value = (v) => (typeof v === 'object' ? Array.from(v, String) : String(v));
  rows.forEach((row, r) => {
    const named = [];
    read.eachNode(r, (n) => named.push(n));
    const forNodes = JSON.stringify(row.for) === JSON.stringify(row.artifacts) ? [] : row.for;
    assert.deepEqual(named, [...row.artifacts, ...forNodes].map(node), `the nodes of row ${r}`);
    assert.deepEqual({
      metric: read.metricOf(r),
      value: value(read.valueOf(r)),
      artifacts: Array.from(read.artifactsOf(r)),
      for: Array.from(read.forOf(r)),
    }, {metric: row.metric, value: row.value, artifacts: row.artifacts.map(node), for: row.for.map(node)}, `row ${r}`);
  });
  // Small values are numbers the page computes with; the others as the
  // writer kept them exactly.
  assert.equal(typeof read.valueOf(0), 'number');
  assert.equal(read.valueOf(4), '9007199254740993');
});
