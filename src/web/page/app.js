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
    ['geojson.zip', 'GeoJSON, every layer (zip)'], ['csv.zip', 'CSV, every layer (zip)'], ['kml', 'KML'],
    ['shp.zip', 'Shapefiles (zip)'], ['gpkg', 'GeoPackage'], ['geojson', 'GeoJSON, reports'], ['csv', 'CSV, reports'],
    ['svg', 'Figure SVG'], ['pdf', 'Figure PDF'], ['png', 'Figure PNG'], ['screen', 'Screen PNG'], ['stats', 'Statistics (JSON)'],
  ];
  const FIGURES = [['svg', 'figure (SVG)'], ['png', 'figure (PNG)'], ['screen', 'screen (640 × 480)']];
  const NARROW = '(max-width: 52rem)';

  let formats = {};       // name -> available
  let shownUrl = null;    // the object URL of the figure shown
  let generation = 0;     // a newer view makes the answers of an older one stale
  let shownView = null;   // the view on the page
  let mapReady = null;    // resolves when the interactive map is made (null: no map library)
  let checks = null;      // the form's field checks
  let unknownStation = '';  // a complete identifier the station file does not hold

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

  function hideResult() {
    for (const id of ['explore', 'tabs', 'events-panel', 'verification-panel', 'statistics', 'history-panel']) $(id).hidden = true;
  }

  function showError(title, body) {
    const box = $('error');
    box.hidden = false;
    box.textContent = '';
    box.append(cell('strong', title));
    const lines = [];
    if (body && body.error) lines.push(body.error);
    if (body && Array.isArray(body.messages)) lines.push(...body.messages.map((m) => String(m).replace(/^stormap: /, '')));
    if (body && body.usage) lines.push(body.usage);
    if (lines.length) box.append(cell('p', lines.join('\n')));
    // A station that is not in the file: the identifiers spelled nearest to it, to choose.
    if (body && Array.isArray(body.similar) && body.similar.length) {
      box.append(cell('p', 'Stations spelled nearly so:'));
      const list = cell('ul', '', { class: 'similar' });
      for (const s of body.similar) {
        const li = cell('li', '');
        const b = cell('button', s.id, { type: 'button', class: 'link' });
        b.addEventListener('click', () => {
          $('station').value = s.id;
          $('line').value = lineFromForm();
          submit();
        });
        li.append(b, ' ' + [s.name, s.state].filter((x) => x).join(', '));
        list.append(li);
      }
      box.append(list);
    }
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
    if (stats.tornadoes) {
      const unrated = stats.tornadoes.unrated ? `, ${stats.tornadoes.unrated} of them unrated` : '';
      parts.push(`whole tornadoes: ${stats.tornadoes.tornadoes}${unrated}`);
    }
    summary.textContent = parts.join('; ');
    holder.append(summary);
    for (const table of stats.tables || []) {
      const el = document.createElement('table');
      el.append(cell('caption', table.title));
      const head = document.createElement('tr');
      head.append(cell('td', ''));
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
  }

  // The whole tornadoes beside the segments (a tornado across state lines is a segment per
  // state), as the run counted them.
  function showTornadoCount(stats) {
    const counted = stats.tornadoes && typeof stats.tornadoes.tornadoes === 'number';
    $('legend-tornadoes-item').hidden = !counted;
    $('legend-tornadoes').textContent = counted ? String(stats.tornadoes.tornadoes) : '';
    StormapExplore.ratingLegend(counted ? stats.tornadoes.scale : 'F');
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
    nav.append(cell('span', 'Download:', { class: 'label' }));
    for (const [format, label] of DOWNLOADS) {
      const a = cell('a', label);
      a.id = 'download-' + format.replace('.', '-');
      if (formats[format]) {
        a.href = mapUrl(view, format);
        a.setAttribute('download', '');
      } else {
        a.setAttribute('aria-disabled', 'true');
        a.title = 'this server\u2019s stormap cannot make ' + label;
      }
      nav.append(a);
    }
  }

  function figureFormat(view) {
    if (view.figure && formats[view.figure]) return view.figure;
    return FIGURES.map((f) => f[0]).find((f) => formats[f]) || 'screen';
  }

  // The static figure, fetched when it is opened.
  async function showFigure(view) {
    const format = figureFormat(view);
    const mine = generation;
    const res = await fetch(mapUrl(view, format)).catch(() => null);
    if (!res || !res.ok || mine !== generation) return;
    if (shownUrl) URL.revokeObjectURL(shownUrl);
    shownUrl = URL.createObjectURL(await res.blob());
    const img = $('map');
    img.className = format === 'screen' ? '' : 'vector';
    img.src = shownUrl;
  }

  function fileStem(view) {
    const line = view.line;
    const clean = (t) => t.replace(/[^0-9A-Za-z]/g, '');
    return ['stormap', clean(line.slice(0, 6)), clean(line.slice(24, 27))].filter((x) => x).join('-');
  }

  async function show(view) {
    const mine = ++generation;
    $('error').hidden = true;
    $('status').textContent = 'Drawing the map\u2026';
    $('show').disabled = true;
    $('shown-line').textContent = view.line;
    $('form-summary').textContent = view.line;
    // What the first view says of itself stays with it only.
    if ($('first-view').dataset.line !== view.line) $('first-view').hidden = true;
    $('figure-format').value = figureFormat(view);
    let answer;
    try {
      // A stormap without --export gives the statistics alone, and the figure shows the map.
      answer = await fetchJsonOrError(mapUrl(view, formats.view ? 'view' : 'stats'));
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
    if (!answer.ok) {
      hideResult();
      $('status').textContent = '';
      const station = answer.body && answer.body.station;
      showError(answer.status === 404 && station ? `No map: station ${station} is not in the station file.` : `No map (${answer.status}).`,
        answer.body && answer.status === 404 ? { ...answer.body, error: '', messages: [] } : answer.body);
      if (answer.status === 404 && station) {
        unknownStation = station;
        if (checks) checks.refresh();
      }
      document.body.dataset.failed = view.line;
      return;
    }
    const data = formats.view ? answer.body
      : { stats: answer.body, layers: {}, verification: [], messages: answer.body.messages || [] };
    if (!formats.view) $('figure-box').open = true;
    shownView = view;
    $('explore').hidden = false;
    $('tabs').hidden = false;
    selectTab(currentTab());
    showStatistics(data.stats);
    showTornadoCount(data.stats);
    showNotes(data.messages);
    showDownloads(view);
    StormapExplore.showTable(data, fileStem(view));
    StormapExplore.showVerification(data);
    if (mapReady) {
      await mapReady;
      if (mine !== generation) return;
      await StormapExplore.show(data);
    }
    if (!mapReady || $('figure-box').open) await showFigure(view);
    if (mine !== generation) return;
    delete document.body.dataset.failed;
    $('status').textContent = 'Map of ' + view.line;
    document.body.dataset.shown = view.line;  // the view is complete (for scripts that drive the page)
  }

  // ----- tabs -------------------------------------------------------------------------------

  const TABS = ['events', 'verification', 'statistics', 'history'];
  const PANELS = { events: 'events-panel', verification: 'verification-panel', statistics: 'statistics', history: 'history-panel' };
  function currentTab() {
    return TABS.find((t) => $('tab-' + t).getAttribute('aria-selected') === 'true') || 'events';
  }
  function selectTab(name, focus) {
    for (const t of TABS) {
      const on = t === name;
      $('tab-' + t).setAttribute('aria-selected', String(on));
      $('tab-' + t).tabIndex = on ? 0 : -1;
      $(PANELS[t]).hidden = !on;
    }
    if (focus) $('tab-' + name).focus();
  }
  function bindTabs() {
    TABS.forEach((t, i) => {
      const tab = $('tab-' + t);
      tab.addEventListener('click', () => selectTab(t));
      tab.addEventListener('keydown', (event) => {
        const step = { ArrowRight: 1, ArrowLeft: -1 }[event.key];
        if (event.key === 'Home') selectTab(TABS[0], true);
        else if (event.key === 'End') selectTab(TABS[TABS.length - 1], true);
        else if (step) selectTab(TABS[(i + step + TABS.length) % TABS.length], true);
        else return;
        event.preventDefault();
      });
    });
  }

  // ----- events -----------------------------------------------------------------------------

  function currentView() {
    return { line: $('line').value.trim(), zone: $('zone').value, figure: $('figure-format').value };
  }

  // The form's fields as the checks read them.
  function fieldValues() {
    const values = {};
    const unreadable = [];
    for (const el of $('query').querySelectorAll('input[id]')) {
      values[el.id] = el.value;
      if (el.validity && el.validity.badInput) unreadable.push(el.id);
    }
    return { values, context: { centre: $('centre-point').checked ? 'point' : 'station', unreadable, unknownStation } };
  }

  function submit() {
    if (!checks.checkAll()) {
      $('status').textContent = 'Correct the fields marked before the map is drawn.';
      return;
    }
    const view = currentView();
    if (view.line === '') {
      showError('The command line is empty.', null);
      return;
    }
    if (addressOf(view) !== location.search) history.pushState(view, '', addressOf(view));
    show(view).then(reveal);
  }

  function onSubmit(event) {
    event.preventDefault();
    submit();
  }

  // The answer to a submitted form is brought into sight: below the form on a phone, above
  // the button on a long page. On a phone the form folds away once a map is shown.
  function reveal() {
    if (window.matchMedia(NARROW).matches && shownView) $('form-box').open = false;
    const top = $('result').getBoundingClientRect().top;
    if (top < 0 || top > window.innerHeight / 2) $('result').scrollIntoView({ block: 'start' });
  }

  function fromAddress() {
    const view = viewFromAddress();
    $('zone').value = view.zone;
    if (!view.line) {
      // Back at the page without a view: nothing of a later one stays.
      ++generation;
      hideResult();
      $('error').hidden = true;
      $('status').textContent = '';
      $('show').disabled = false;
      shownView = null;
      delete document.body.dataset.shown;
      return;
    }
    $('line').value = view.line;
    formFromLine(view.line, view.zone);
    showStationName();
    show(view);
  }

  // The place of the station typed, beside the field.
  const stationNames = new Map();
  function showStationName() {
    const id = $('station').value.trim().toUpperCase();
    const s = stationNames.get(id);
    $('station-name').textContent = s ? [s.name, s.state].filter((x) => x).join(', ') : '';
  }

  function remember(stations) {
    for (const s of stations) stationNames.set(s.id, s);
  }

  let stationTimer = null;
  function completeStation() {
    clearTimeout(stationTimer);
    const typed = $('station').value.trim();
    if (typed === '') return;
    stationTimer = setTimeout(async () => {
      const answer = await fetchJsonOrError('/stations?prefix=' + encodeURIComponent(typed)).catch(() => null);
      if (!answer || !answer.ok || $('station').value.trim() !== typed) return;
      const list = $('station-list');
      list.textContent = '';
      remember(answer.body.stations);
      for (const s of answer.body.stations) {
        const o = document.createElement('option');
        o.value = s.id;
        o.label = `${s.id}  ${s.name ? s.name + ', ' + s.state : ''}  ${s.latitude.toFixed(2)}, ${s.longitude.toFixed(2)}`;
        list.append(o);
      }
      // A complete identifier that the file does not hold is said to be unknown at once.
      const id = typed.toUpperCase();
      unknownStation = /^[A-Z0-9]{3}$/.test(id) && !answer.body.stations.some((s) => s.id === id) ? id : '';
      showStationName();
      checks.refresh();
    }, 150);
  }

  // A day of a place's history on the map, centred on the place.
  function showDay(date, history) {
    const f = L.emptyFields();
    f.begin = { date, time: '00:00' };
    f.end = { date, time: '23:59' };
    if ($('history-station').value.trim() !== '') {
      f.station = $('history-station').value.trim().toUpperCase();
    } else {
      f.centre = 'point';
      f.lat = String(history.place.latitude);
      f.lon = String(history.place.longitude);
    }
    f.scale = '1';
    f.radius = '';
    fillForm(f);
    $('line').value = lineFromForm();
    submit();
  }

  async function openFirstView() {
    const answer = await fetchJsonOrError('/start').catch(() => null);
    if (!answer || !answer.ok || viewFromAddress().line) return;
    $('line').value = answer.body.line;
    formFromLine(answer.body.line, $('zone').value);
    showStationName();
    $('first-view').hidden = false;
    $('first-view').dataset.line = answer.body.line;
    $('first-view').textContent = 'Showing ' + answer.body.description + '. Change the settings to see another period or place.';
    const view = currentView();
    history.replaceState(view, '', addressOf(view));
    await show(view);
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

    checks = StormapChecks.bind($('query'), fieldValues);
    // On a phone the map comes first: the form starts folded above it.
    if (window.matchMedia(NARROW).matches) $('form-box').open = false;
    bindTabs();
    StormapExplore.buildTable();
    if (StormapExplore.available()) {
      mapReady = StormapExplore.create($('map-view'), (runOrder) => StormapExplore.markRow(runOrder)).catch((e) => {
        mapReady = null;
        $('map-view').textContent = 'The interactive map cannot be drawn (' + e.message + '); the figure below shows the map.';
        $('figure-box').open = true;
      });
    } else {
      $('map-view').hidden = true;
      $('figure-box').open = true;
    }
    $('figure-box').addEventListener('toggle', () => {
      if ($('figure-box').open && shownView) showFigure(shownView);
    });
    StormapHistory.init({
      showDay,
      pick: mapReady ? (done) => {
        $('map-view').scrollIntoView({ block: 'center' });
        StormapExplore.pickPlace(done);
      } : null,
    });

    $('query').addEventListener('input', (event) => {
      if (event.target.id === 'line') {
        formFromLine($('line').value, $('zone').value);
      } else if (event.target.id !== 'figure-format') {
        $('line').value = lineFromForm();
      }
      if (event.target.id === 'station') {
        unknownStation = '';
        showStationName();
        completeStation();
      }
    });
    $('query').addEventListener('submit', onSubmit);
    window.addEventListener('popstate', fromAddress);
    if (viewFromAddress().line) {
      fromAddress();
    } else {
      $('line').value = lineFromForm();
      openFirstView();
    }
  }

  start();
})();
