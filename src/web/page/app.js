// SPDX-License-Identifier: MIT
// The page: the form and the command line kept in step, the map and its statistics fetched
// from /map, the query kept in the page's address so that a link reproduces the view and the
// browser's back and forward buttons step through the views.
(function () {
  'use strict';

  const $ = (id) => document.getElementById(id);
  const L = window.StormapLine;
  const KINDS = ['T', 'A', 'W'];

  // State numbers of the report records (FIPS numbers).
  const STATES = [
    [1, 'Alabama'], [2, 'Alaska'], [4, 'Arizona'], [5, 'Arkansas'], [6, 'California'], [8, 'Colorado'],
    [9, 'Connecticut'], [10, 'Delaware'], [11, 'District of Columbia'], [12, 'Florida'], [13, 'Georgia'],
    [15, 'Hawaii'], [16, 'Idaho'], [17, 'Illinois'], [18, 'Indiana'], [19, 'Iowa'], [20, 'Kansas'],
    [21, 'Kentucky'], [22, 'Louisiana'], [23, 'Maine'], [24, 'Maryland'], [25, 'Massachusetts'],
    [26, 'Michigan'], [27, 'Minnesota'], [28, 'Mississippi'], [29, 'Missouri'], [30, 'Montana'],
    [31, 'Nebraska'], [32, 'Nevada'], [33, 'New Hampshire'], [34, 'New Jersey'], [35, 'New Mexico'],
    [36, 'New York'], [37, 'North Carolina'], [38, 'North Dakota'], [39, 'Ohio'], [40, 'Oklahoma'],
    [41, 'Oregon'], [42, 'Pennsylvania'], [44, 'Rhode Island'], [45, 'South Carolina'], [46, 'South Dakota'],
    [47, 'Tennessee'], [48, 'Texas'], [49, 'Utah'], [50, 'Vermont'], [51, 'Virginia'], [53, 'Washington'],
    [54, 'West Virginia'], [55, 'Wisconsin'], [56, 'Wyoming'], [72, 'Puerto Rico'],
  ];

  const DOWNLOADS = [
    ['svg', 'SVG'], ['pdf', 'PDF'], ['png', 'PNG'], ['screen', 'Screen PNG'], ['stats', 'Statistics (JSON)'],
    ['geojson', 'GeoJSON'], ['csv', 'CSV'], ['gpkg', 'GeoPackage'],
  ];
  const FIGURES = [['svg', 'figure (SVG)'], ['png', 'figure (PNG)'], ['screen', 'screen (640 × 480)']];

  let formats = {};       // name -> available
  let shownUrl = null;    // the object URL of the figure shown
  let generation = 0;     // a newer view makes the answers of an older one stale

  // ----- the form and the line -------------------------------------------------------------

  function readForm() {
    const f = L.emptyFields();
    f.begin = { date: $('begin-date').value, time: $('begin-time').value };
    f.end = { date: $('end-date').value, time: $('end-time').value };
    f.centre = $('centre-point').checked ? 'point' : 'station';
    f.station = $('station').value.trim();
    f.lat = $('lat').value;
    f.lon = $('lon').value;
    f.scale = $('scale').value;
    for (const k of KINDS) {
      f.kinds[k] = { on: $('kind-' + k).checked, low: $('low-' + k).value, high: $('high-' + k).value, values: $('values-' + k).checked };
      f.casualties.kinds[k] = $('cas-' + k).checked;
    }
    for (const m of ['K', 'J', 'D']) f.casualties[m] = [$(m + '-low').value, $(m + '-high').value];
    f.state = $('state').value;
    f.county = $('county').value;
    f.radius = $('radius').value;
    f.counties = $('counties').checked;
    f.resolution = $('resolution').value;
    f.roads = $('roads').checked;
    f.watches = { T: $('watch-T').checked, S: $('watch-S').checked, issuedOnly: $('watch-issued').checked };
    f.outlook = $('outlook').value;
    f.extra = $('extra').value;
    return f;
  }

  function fillForm(f) {
    $('begin-date').value = f.begin.date;
    $('begin-time').value = f.begin.time;
    $('end-date').value = f.end.date;
    $('end-time').value = f.end.time;
    $('centre-point').checked = f.centre === 'point';
    $('centre-station').checked = f.centre !== 'point';
    $('station').value = f.station;
    $('lat').value = f.lat;
    $('lon').value = f.lon;
    $('scale').value = f.scale;
    for (const k of KINDS) {
      $('kind-' + k).checked = f.kinds[k].on;
      $('low-' + k).value = f.kinds[k].low;
      $('high-' + k).value = f.kinds[k].high;
      $('values-' + k).checked = f.kinds[k].values;
      $('cas-' + k).checked = f.casualties.kinds[k];
    }
    for (const m of ['K', 'J', 'D']) {
      $(m + '-low').value = f.casualties[m][0];
      $(m + '-high').value = f.casualties[m][1];
    }
    $('state').value = f.state;
    $('county').value = f.county;
    $('radius').value = f.radius;
    $('counties').checked = f.counties;
    $('resolution').value = f.resolution;
    $('roads').checked = f.roads;
    $('watch-T').checked = f.watches.T;
    $('watch-S').checked = f.watches.S;
    $('watch-issued').checked = f.watches.issuedOnly;
    $('outlook').value = f.outlook;
    // Words the form has no field for, the width and the forecaster among them.
    const kept = [f.extra];
    if (f.width !== '') kept.push('WID=' + f.width);
    if (f.forecaster !== '') kept.push('FCSTR=' + String(f.forecaster).padStart(2, '0'));
    for (const i of ['YR', 'MO', 'DY', 'TM']) if (f.ignore[i]) kept.push('IGN=' + i);
    $('extra').value = kept.filter((w) => w).join(' ');
  }

  // The line is always in CST, as stormap reads it: UTC times of the form are moved to CST.
  function lineFromForm() {
    const f = readForm();
    if ($('zone').value === 'utc') {
      f.begin = L.shiftHours(f.begin.date, f.begin.time, -6);
      f.end = L.shiftHours(f.end.date, f.end.time, -6);
    }
    return L.build(f);
  }

  function formFromLine(line, zone) {
    const f = L.parse(line);
    if (zone === 'utc') {
      f.begin = L.shiftHours(f.begin.date, f.begin.time, 6);
      f.end = L.shiftHours(f.end.date, f.end.time, 6);
    }
    fillForm(f);
  }

  // ----- the address ------------------------------------------------------------------------

  // The view: the line as sent to stormap (CST), the zone the form shows its times in, the
  // figure shown.
  function viewFromAddress() {
    const q = new URLSearchParams(location.search);
    return { line: q.get('line'), zone: q.get('zone') === 'utc' ? 'utc' : 'cst', figure: q.get('figure') || '' };
  }

  function addressOf(view) {
    const q = new URLSearchParams();
    q.set('line', view.line);
    if (view.zone === 'utc') q.set('zone', 'utc');
    if (view.figure) q.set('figure', view.figure);
    return '?' + q.toString();
  }

  function mapUrl(view, format) {
    const q = new URLSearchParams();
    q.set('line', view.line);
    q.set('format', format);
    return '/map?' + q.toString();
  }

  // ----- showing a view ---------------------------------------------------------------------

  function showError(title, body) {
    const box = $('error');
    box.hidden = false;
    box.textContent = '';
    const strong = document.createElement('strong');
    strong.textContent = title;
    box.append(strong);
    const lines = [];
    if (body && body.error) lines.push(body.error);
    if (body && Array.isArray(body.output)) lines.push(...body.output);
    if (body && Array.isArray(body.messages)) lines.push(...body.messages);
    if (body && body.usage) lines.push(body.usage);
    if (lines.length) box.append('\n' + lines.join('\n'));
  }

  async function fetchJsonOrError(url) {
    const res = await fetch(url);
    const type = res.headers.get('Content-Type') || '';
    const body = type.startsWith('application/json') ? await res.json() : null;
    return { ok: res.ok, status: res.status, body };
  }

  function cell(tag, text, attrs) {
    const el = document.createElement(tag);
    el.textContent = text;
    for (const [k, v] of Object.entries(attrs || {})) el.setAttribute(k, v);
    return el;
  }

  function showStatistics(stats) {
    const t = stats.totals || {};
    $('legend-torn').textContent = t.TORN ?? '';
    $('legend-hail').textContent = t.HAIL ?? '';
    $('legend-wind').textContent = t.WIND ?? '';
    $('legend-fatalities').textContent = t.FATALITIES ?? '';
    $('legend-injuries').textContent = t.INJURIES ?? '';
    $('stats-period').textContent = stats.period || '';
    const holder = $('stats-tables');
    holder.textContent = '';
    const summary = document.createElement('p');
    const parts = [];
    if (stats.nonTornadicReports !== undefined) parts.push(`Non-tornadic reports: ${stats.nonTornadicReports}`);
    if (stats.tornadoSegments !== undefined) parts.push(`tornado segments: ${stats.tornadoSegments}`);
    if (stats.unrated) parts.push(`unrated segments (not in the table): ${stats.unrated.segments}`);
    summary.textContent = parts.join('; ');
    holder.append(summary);
    for (const table of stats.tables || []) {
      const el = document.createElement('table');
      el.append(cell('caption', table.title));
      const head = document.createElement('tr');
      head.append(cell('th', ''));
      for (const c of table.columns) head.append(cell('th', c, { scope: 'col' }));
      el.append(head);
      for (const row of table.rows) {
        const tr = document.createElement('tr');
        tr.append(cell('th', row.label, { scope: 'row' }));
        for (const v of row.values) tr.append(cell('td', String(v)));
        el.append(tr);
      }
      holder.append(el);
    }
    $('printout').textContent = (stats.text || '').replace(/\f/g, '\n' + '-'.repeat(80) + '\n');
    $('statistics').hidden = false;
  }

  // What stormap wrote on standard error: how it read the line (a keyword without a number,
  // a month 13) and what it plotted.
  function showNotes(messages) {
    const list = $('notes');
    list.textContent = '';
    for (const m of messages || []) list.append(cell('li', String(m).replace(/^stormap: /, '')));
    list.hidden = list.childElementCount === 0;
  }

  function showDownloads(view) {
    const nav = $('downloads');
    nav.textContent = '';
    for (const [format, label] of DOWNLOADS) {
      const a = cell('a', label);
      a.id = 'download-' + format;
      if (formats[format]) {
        a.href = mapUrl(view, format);
        a.setAttribute('download', '');
      } else {
        a.setAttribute('aria-disabled', 'true');
        a.title = 'this server\u2019s stormap cannot make ' + label;
      }
      nav.append(a);
    }
    nav.hidden = false;
  }

  function figureFormat(view) {
    if (view.figure && formats[view.figure]) return view.figure;
    return FIGURES.map((f) => f[0]).find((f) => formats[f]) || 'screen';
  }

  async function show(view) {
    const mine = ++generation;
    $('error').hidden = true;
    $('status').textContent = 'Drawing the map\u2026';
    $('show').disabled = true;
    $('shown-line').textContent = view.line;
    $('figure-format').value = figureFormat(view);
    const format = figureFormat(view);
    const figure = fetch(mapUrl(view, format)).then(async (res) => {
      if (!res.ok) return { ok: false, status: res.status, body: await res.json().catch(() => null) };
      return { ok: true, blob: await res.blob() };
    });
    const stats = fetchJsonOrError(mapUrl(view, 'stats'));
    let picture, numbers;
    try {
      [picture, numbers] = await Promise.all([figure, stats]);
    } catch (e) {
      if (mine === generation) {
        showError('The server cannot be reached.', { error: String(e) });
        $('status').textContent = '';
        $('show').disabled = false;
      }
      return;
    }
    if (mine !== generation) return;
    $('show').disabled = false;
    if (!picture.ok) {
      $('figure').hidden = true;
      $('statistics').hidden = true;
      $('downloads').hidden = true;
      $('status').textContent = '';
      showError(`No map (${picture.status}).`, picture.body);
      return;
    }
    if (shownUrl) URL.revokeObjectURL(shownUrl);
    shownUrl = URL.createObjectURL(picture.blob);
    const img = $('map');
    img.className = format === 'screen' ? '' : 'vector';
    await new Promise((resolve) => {
      img.onload = img.onerror = resolve;
      img.src = shownUrl;
    });
    if (mine !== generation) return;
    $('figure').hidden = false;
    if (numbers.ok) {
      showStatistics(numbers.body);
      showNotes(numbers.body.messages);
    } else {
      showNotes([]);
      showError(`No statistics (${numbers.status}).`, numbers.body);
    }
    showDownloads(view);
    $('status').textContent = 'Map of ' + view.line;
    document.body.dataset.shown = view.line;  // the view is complete (for scripts that drive the page)
  }

  // ----- events -----------------------------------------------------------------------------

  function currentView() {
    return { line: $('line').value.trim(), zone: $('zone').value, figure: $('figure-format').value };
  }

  function onSubmit(event) {
    event.preventDefault();
    const view = currentView();
    if (view.line === '') {
      showError('The command line is empty.', null);
      return;
    }
    if (addressOf(view) !== location.search) history.pushState(view, '', addressOf(view));
    show(view).then(reveal);
  }

  // The answer to a submitted form is brought into sight: below the form on a phone, above
  // the button on a long page.
  function reveal() {
    const top = $('result').getBoundingClientRect().top;
    if (top < 0 || top > window.innerHeight / 2) $('result').scrollIntoView({ block: 'start' });
  }

  function fromAddress() {
    const view = viewFromAddress();
    $('zone').value = view.zone;
    if (!view.line) {
      // Back at the page without a view: nothing of a later one stays.
      ++generation;
      for (const id of ['figure', 'statistics', 'downloads', 'error']) $(id).hidden = true;
      $('status').textContent = '';
      $('show').disabled = false;
      delete document.body.dataset.shown;
      return;
    }
    $('line').value = view.line;
    formFromLine(view.line, view.zone);
    show(view);
  }

  let stationTimer = null;
  function completeStation() {
    clearTimeout(stationTimer);
    const prefix = $('station').value.trim();
    if (prefix === '') return;
    stationTimer = setTimeout(async () => {
      const answer = await fetchJsonOrError('/stations?prefix=' + encodeURIComponent(prefix)).catch(() => null);
      if (!answer || !answer.ok) return;
      const list = $('station-list');
      list.textContent = '';
      for (const s of answer.body.stations) {
        const o = document.createElement('option');
        o.value = s.id;
        o.label = `${s.id}  ${s.latitude.toFixed(2)}\u00b0N ${s.longitude.toFixed(2)}\u00b0W`;
        list.append(o);
      }
    }, 150);
  }

  async function start() {
    const state = $('state');
    for (const [n, name] of STATES) state.append(cell('option', `${name} (${n})`, { value: String(n) }));
    const answer = await fetchJsonOrError('/formats').catch(() => null);
    if (answer && answer.ok) {
      for (const f of answer.body.formats) formats[f.name] = f.available;
    } else {
      formats = { screen: true, stats: true };
    }
    const select = $('figure-format');
    for (const [f, label] of FIGURES) if (formats[f]) select.append(cell('option', label, { value: f }));

    $('query').addEventListener('input', (event) => {
      if (event.target.id === 'line') {
        formFromLine($('line').value, $('zone').value);
      } else if (event.target.id !== 'figure-format') {
        $('line').value = lineFromForm();
      }
      if (event.target.id === 'station') completeStation();
    });
    $('query').addEventListener('submit', onSubmit);
    window.addEventListener('popstate', fromAddress);
    if (viewFromAddress().line) {
      fromAddress();
    } else {
      $('line').value = lineFromForm();
    }
  }

  start();
})();
