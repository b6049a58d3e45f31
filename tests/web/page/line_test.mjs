// SPDX-License-Identifier: MIT
// The page's command-line builder: the lines the form's fields make, lines read back into the
// fields and written again, and the hours moved between UTC and CST. Run with node.
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const L = createRequire(import.meta.url)(path.join(here, '../../../src/web/page/line.js'));

const HEAD = '042711 0000 042711 2359 BHM 3';
function fields(change) {
  const f = L.emptyFields();
  f.begin = { date: '2011-04-27', time: '00:00' };
  f.end = { date: '2011-04-27', time: '23:59' };
  f.station = 'bhm';
  f.scale = '3';
  change(f);
  return f;
}

// What the fields make.
const built = [
  ['nothing but the period, the station and the scale', () => {}, HEAD],
  ['watches alone get the word stormap needs after them', (f) => { f.watches.T = true; f.watches.S = true; }, HEAD + ' WT WS TL=000'],
  ['hail sizes in inches are hundredths on the line', (f) => { f.kinds.A.low = '1.75'; f.kinds.A.high = '3'; }, HEAD + ' AL=175 AU=300'],
  ['a kind left out', (f) => { f.kinds.W.on = false; }, HEAD + ' WL=999'],
  ['the lowest F-scale 0 is the default and not written', (f) => { f.kinds.T.low = '0'; f.kinds.T.high = '4'; }, HEAD + ' TU=004'],
  ['casualty ranges for each ticked kind', (f) => {
    f.casualties.kinds.T = true; f.casualties.kinds.W = true; f.casualties.K = ['10', '']; f.casualties.D = ['', '5'];
  }, HEAD + ' KLT=010 KLW=010 DUT=5 DUW=5'],
  ['a county is its three digits', (f) => { f.state = '40'; f.county = '27'; f.radius = '100'; }, HEAD + ' STATE=40 COUNTY=027 RAD=100'],
  ['a point centre in degrees and minutes, no station', (f) => { f.centre = 'point'; f.lat = '35.39'; f.lon = '97.6'; },
    '042711 0000 042711 2359     3 XLAT=3523 XLON=09736'],
  ['a negative longitude, as maps write west, is west', (f) => { f.centre = 'point'; f.lat = '35.39'; f.lon = '-97.5'; },
    '042711 0000 042711 2359     3 XLAT=3523 XLON=09730'],
  ['minutes that round up to a degree', (f) => { f.centre = 'point'; f.lat = '35.999'; f.lon = '100.9999'; },
    '042711 0000 042711 2359     3 XLAT=3600 XLON=10100'],
  ['layers, values and the outlook', (f) => {
    f.counties = true; f.resolution = 'VHI'; f.roads = true; f.kinds.T.values = true; f.outlook = '07:00'; f.watches.T = true;
    f.watches.issuedOnly = true;
  }, HEAD + ' WT FSCALE CNTY RES=VHI HIWAY OTLK=0700 WIT'],
  ['numbers that do not fit are left out', (f) => { f.radius = '1200'; f.state = 'x'; }, HEAD],
  ['words typed by hand come last', (f) => { f.extra = ' SAM  GRID=CELLS '; }, HEAD + ' SAM  GRID=CELLS'],
];
for (const [what, change, line] of built) assert.equal(L.build(fields(change)), line, what);

// Lines read into the fields and written again: the same line, or its usual form.
const again = [
  [HEAD + ' WT WS TL=000'],
  ['052049 0000 052149 1200 OKC 3 WT WS OTLK=0700'],
  ['040374 0000 040474 2359 BNA 10 FSCALE'],
  ['060190 1200 060290 1200 OKC 2 TL=2 AL=175 AU=300 WL=999', '060190 1200 060290 1200 OKC 2 TL=002 AL=175 AU=300 WL=999'],
  [HEAD + ' KLT=010 KLA=010'],
  // Kinds with different ranges are no single range of the form: the words stay as typed.
  [HEAD + ' KLT=010 KUA=005'],
  ['052049 0000 052149 1200     3 XLAT=3523 XLON=09736'],
  ['052049 0000 052149 1200 OKC 1 STATE=40 COUNTY=027 RAD=100 CNTY RES=HI WID=2 FCSTR=07 IGN=MO'],
  // A five-digit county names no county; it is kept for stormap to say so.
  [HEAD + ' COUNTY=40027'],
  // A watch word with nothing after it is no watch word.
  [HEAD + ' WT'],
  ['042711 0000 042711 2359 bhm 3 fscale sam', HEAD + ' FSCALE SAM'],
];
for (const [line, expected] of again) assert.equal(L.build(L.parse(line)), expected || line, line);

const point = L.parse('052049 0000 052149 1200     3 XLAT=3523 XLON=09736');
assert.equal(point.centre, 'point');
assert.equal(point.lat, '35.38');
assert.equal(point.lon, '97.6');
const read = L.parse(HEAD + ' WT AL=175');
assert.deepEqual([read.begin, read.end, read.station, read.scale], [{ date: '2011-04-27', time: '00:00' }, { date: '2011-04-27', time: '23:59' }, 'BHM', '3']);
assert.equal(read.kinds.A.low, '1.75');
assert.equal(read.watches.T, true);
assert.equal(L.parse('122599 0000 010100 0000 OKC 1').end.date, '2000-01-01', 'years 00-49 are 2000-2049');

// UTC and CST across days, months, years and a leap day.
const shifts = [
  [['2011-04-28', '05:59', -6], { date: '2011-04-27', time: '23:59' }],
  [['2011-12-31', '23:00', 6], { date: '2012-01-01', time: '05:00' }],
  [['2012-03-01', '03:00', -6], { date: '2012-02-29', time: '21:00' }],
  [['2011-03-01', '03:00', -6], { date: '2011-02-28', time: '21:00' }],
  [['', '03:00', -6], { date: '', time: '03:00' }],
];
for (const [[date, time, hours], expected] of shifts) assert.deepEqual(L.shiftHours(date, time, hours), expected, `${date} ${time} ${hours}`);

console.log(`line builder: ${built.length} built, ${again.length} read back, ${shifts.length} shifts`);
