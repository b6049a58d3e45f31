// SPDX-License-Identifier: MIT
// The page's field checks: what each wrong value is told, and that right values pass. Run with node.
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const C = createRequire(import.meta.url)(path.join(here, '../../../src/web/page/checks.js'));

const GOOD = {
  'begin-date': '2011-04-27', 'begin-time': '00:00', 'end-date': '2011-04-27', 'end-time': '23:59', station: 'bhm', scale: '3',
};
const fine = C.check(GOOD, { centre: 'station' });
assert.deepEqual(Object.entries(fine).filter(([, m]) => m), [], 'a whole day around BHM is fine');

// [what, changed values, context, field, message it must hold ('' for none)]
const cases = [
  ['an empty begin date', { 'begin-date': '' }, {}, 'begin-date', 'give the begin date'],
  ['30 February', { 'end-date': '2011-02-30' }, {}, 'end-date', 'no date of the calendar'],
  ['a year the line cannot name', { 'begin-date': '1949-12-31' }, {}, 'begin-date', '1950 to 2049'],
  ['an end before the begin', { 'end-date': '2011-04-26' }, {}, 'end-date', 'ends before it begins'],
  ['the same day, a later begin time', { 'begin-time': '23:59', 'end-time': '00:00' }, {}, 'end-date', 'ends before it begins'],
  ['a time of 24 hours', { 'end-time': '24:00' }, {}, 'end-time', '00:00 to 23:59'],
  ['no station', { station: ' ' }, {}, 'station', 'give the station'],
  ['a name where an identifier goes', { station: 'Birmingham' }, {}, 'station', '1 to 3 letters or digits'],
  ['a station the file does not hold', { station: 'zzz' }, { unknownStation: 'ZZZ' }, 'station', 'ZZZ is not in the station file'],
  ['a point without a longitude', { lat: '35.4', lon: '' }, { centre: 'point' }, 'lon', 'give the longitude'],
  ['a longitude west as negative', { lat: '35.4', lon: '-97.5' }, { centre: 'point' }, 'lon', ''],
  ['a longitude beyond 180', { lat: '35.4', lon: '-197.5' }, { centre: 'point' }, 'lon', '-180 to 180'],
  ['no station asked for with a point', { station: '', lat: '35.4', lon: '97.5' }, { centre: 'point' }, 'station', ''],
  ['a scale of 0', { scale: '0' }, {}, 'scale', '0.5 to 10'],
  ['a scale too long for its columns', { scale: '2.25' }, {}, 'scale', 'at most 3 characters'],
  ['an F-scale of 6', { 'high-T': '6' }, {}, 'high-T', '0 to 5'],
  ['an F-scale of 1.5', { 'low-T': '1.5' }, {}, 'low-T', 'whole number'],
  ['limits the wrong way round', { 'low-A': '2', 'high-A': '1' }, {}, 'high-A', 'below the lowest'],
  ['hail of 1.75 inches', { 'low-A': '1.75' }, {}, 'low-A', ''],
  ['a damage class of 10', { 'D-high': '10' }, {}, 'D-high', '0 to 9'],
  ['a radius of 0', { radius: '0' }, {}, 'radius', '1 to 999'],
  ['letters where a number goes', { county: 'x' }, {}, 'county', 'is a number'],
  ['text the browser could not read as a number', { 'K-low': '' }, { unreadable: ['K-low'] }, 'K-low', 'not a number'],
];
for (const [what, change, context, field, says] of cases) {
  const messages = C.check({ ...GOOD, ...change }, { centre: 'station', ...context });
  if (says === '') assert.equal(messages[field], '', what);
  else assert.match(messages[field], new RegExp(says.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')), what);
}
console.log(`field checks: ${cases.length} cases`);
