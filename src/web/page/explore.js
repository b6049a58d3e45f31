// SPDX-License-Identifier: MIT
// The run on an interactive map (Leaflet, in the map's own north polar stereographic
// projection, over the installation's outlines), its table of events and its verification,
// all from the one answer of /map?format=view: the export's layers (tornado segments and
// points, hail, wind, the whole tornadoes, the watches' product polygons and drawn boxes, the
// outlook areas, lines and categories), the statistics and the verification lines. The map and
// the table are linked both ways: a report chosen in one is shown in the other.
(function (root) {
  'use strict';

  const $ = (id) => document.getElementById(id);
  const COLOURS = { watchT: '#d62728', watchS: '#1f4fd1' };
  // The marks as the figures draw them: tracks by rating along the inferno scale (the weakest
  // light, the strongest dark and wide), hail in greens and wind in blues by class (from 1 and
  // 2 inches, from 50 and 65 knots), wind without a measured speed paler.
  const RATING_COLOURS = ['#fca50a', '#ef7020', '#d04744', '#a32d5f', '#721a6d', '#420a68'];
  const RATING_WIDTHS = [2, 2.5, 3, 4, 5, 6];
  const UNRATED = { colour: '#969696', width: 2 };
  const HAIL = { colours: ['#74c476', '#238b45', '#00441b'], radii: [4, 5, 6.5] };
  const WIND = { colours: ['#6baed6', '#2171b5', '#08306b'], radii: [3.5, 4.5, 5.5], unmeasured: '#4292c6' };
  function markStyle(p) {
    const kind = kindClass(p);
    if (kind === 'tornado') {
      const r = p.rating;
      if (r === null || r === undefined || r < 0 || r > 5) return { colour: UNRATED.colour, width: UNRATED.width };
      return { colour: RATING_COLOURS[r], width: RATING_WIDTHS[r] };
    }
    if (kind === 'hail') {
      const k = p.hail_in >= 2 ? 2 : p.hail_in >= 1 ? 1 : 0;
      return { colour: HAIL.colours[k], radius: HAIL.radii[k] };
    }
    if (p.wind_kt === null || p.wind_kt === undefined || p.wind_kt === 0) return { colour: WIND.unmeasured, radius: WIND.radii[0] };
    const k = p.wind_kt >= 65 ? 2 : p.wind_kt >= 50 ? 1 : 0;
    return { colour: WIND.colours[k], radius: WIND.radii[k] };
  }
  // The outlook categories in the colours forecasters know them by.
  const OUTLOOK = {
    TSTM: '#c1e9c1', MRGL: '#66a366', SLGT: '#f6f67f', ENH: '#e6c27a', MDT: '#e67f7f', HIGH: '#ff66ff',
  };
  const OUTLOOK_ORDER = ['HIGH', 'MDT', 'ENH', 'SLGT', 'MRGL', 'TSTM', 'NONE', 'UNKNOWN'];

  // The layers of the export that hold the reports, each report once, with the kind of each.
  const REPORT_LAYERS = [['tornado_segments', 'tornado'], ['tornado_points', 'tornado'], ['hail', 'hail'], ['wind', 'wind']];

  let map = null;
  let layers = {};
  let countyNames = {};
  let wholeTornadoes = new Map();  // tornado_id -> the whole tornado's properties
  let reportsByOrder = new Map();  // run_order -> { feature, layer }
  let selectedOrder = null;
  let onChoose = null;
  let picking = null;

  // ----- the projection ---------------------------------------------------------------------

  // The sphere's north polar stereographic projection about a central meridian (degrees,
  // west negative), as the map and the figure draw it.
  function polarStereographic(centralLongitude) {
    const R = 6371000;
    const D = Math.PI / 180;
    const projection = {
      project(latlng) {
        const rho = 2 * R * Math.tan(Math.PI / 4 - (latlng.lat * D) / 2);
        const turn = (latlng.lng - centralLongitude) * D;
        return L.point(rho * Math.sin(turn), -rho * Math.cos(turn));
      },
      unproject(point) {
        const rho = Math.hypot(point.x, point.y);
        const lat = 90 - (2 * Math.atan(rho / (2 * R))) / D;
        let lng = centralLongitude + Math.atan2(point.x, -point.y) / D;
        if (lng > 180) lng -= 360;
        if (lng < -180) lng += 360;
        return L.latLng(lat, lng);
      },
      bounds: L.bounds([-4 * R, -4 * R], [4 * R, 4 * R]),
    };
    const world = 4e7;  // metres across at zoom 0
    return L.extend({}, L.CRS.Earth, {
      code: 'stormap:polar-stereographic',
      projection,
      transformation: new L.Transformation(1 / world, 0.5, -1 / world, 0.5),
      wrapLng: undefined,
      infinite: true,
    });
  }

  // ----- words for people -------------------------------------------------------------------

  const dash = '\u2013';
  function when(iso) {
    const m = /^(\d{4}-\d{2}-\d{2})T(\d{2}:\d{2})/.exec(iso || '');
    return m ? `${m[1]} ${m[2]}` : '';
  }
  // A time in force: "2011-04-27 13:45 – 21:00", the end's date written only when it differs.
  function span(start, end) {
    const a = when(start), b = when(end);
    return a.slice(0, 10) === b.slice(0, 10) ? `${a} ${dash} ${b.slice(11)}` : `${a} ${dash} ${b}`;
  }
  function kindName(kind) {
    return kind === 'tornado' ? 'Tornado' : kind === 'hail' ? 'Hail' : kind === 'wind' ? 'Wind' : String(kind || '');
  }
  function kindClass(p) {
    return p.kind === 'hail' ? 'hail' : p.kind === 'wind' ? 'wind' : 'tornado';
  }
  // A tornado's rating is labelled on the scale of its date (F before 1 February 2007, EF from
  // then: "EF3", "EFU" unrated), as the export labels it.
  function magnitudeText(p) {
    if (kindClass(p) === 'hail') return p.hail_in === null || p.hail_in === undefined ? '' : `${p.hail_in} in`;
    if (kindClass(p) === 'wind') return p.wind_kt === null || p.wind_kt === undefined ? 'no speed measured' : `${p.wind_kt} kt`;
    return p.label || 'unrated';
  }
  function magnitudeValue(p) {
    if (kindClass(p) === 'hail') return p.hail_in ?? -1;
    if (kindClass(p) === 'wind') return p.wind_kt ?? -1;
    return p.rating ?? -1;
  }
  const count = new Intl.NumberFormat('en-US', { maximumFractionDigits: 2 });
  function dollars(v) { return v === null || v === undefined ? '' : `$${count.format(v)}`; }
  function unit(v, u) { return v === null || v === undefined ? '' : `${count.format(v)} ${u}`; }
  // The property loss: in dollars, or the database's class of loss before 1996.
  function lossText(p) {
    if (p.loss_usd !== null && p.loss_usd !== undefined) return dollars(p.loss_usd);
    return p.loss_class === null || p.loss_class === undefined ? '' : `class ${p.loss_class}`;
  }
  function positionText(p) {
    return p.position === 'database' ? 'the database\u2019s own' : p.position === 'minute' ? 'the record\u2019s, to the minute' : p.position;
  }
  // The counties of a report by name and FIPS code ("Tuscaloosa (01125)"), or by name alone.
  function countyText(p, namesOnly) {
    const codes = String(p.counties || '').split(/[,; ]+/).filter((c) => c);
    return codes.map((c) => (countyNames[c] ? (namesOnly ? countyNames[c] : `${countyNames[c]} (${c})`) : c)).join(', ');
  }
  // The watches in force over a report, "none" when it lay in none; nothing when the run
  // verified no watches (the export then has no such field).
  function watchesText(p) {
    if (p.watches === undefined) return '';
    if (p.watches === null || p.watches === '') return 'none';
    return Array.isArray(p.watches) ? p.watches.join(', ') : String(p.watches).split(',').join(', ');
  }
  function watchName(p) {
    return `${/TORN/i.test(p.type) ? 'Tornado watch' : 'Severe thunderstorm watch'} ${p.number}`;
  }

  function element(tag, text, attrs) {
    const el = document.createElement(tag);
    if (text !== undefined && text !== null) el.textContent = text;
    for (const [k, v] of Object.entries(attrs || {})) el.setAttribute(k, v);
    return el;
  }

  function definitions() {
    const list = element('dl', null, { class: 'attributes' });
    const put = (name, value) => {
      if (value === '' || value === null || value === undefined) return;
      list.append(element('dt', name), element('dd', String(value)));
    };
    return { list, put };
  }

  // The attributes of a report as a definition list, the database's own values and the
  // verification with them.
  function reportDetails(p) {
    const { list, put } = definitions();
    put('Time (CST)', when(p.time_cst));
    put('Time (UTC)', when(p.time_utc));
    put('State', p.state);
    put('County', countyText(p));
    put(kindClass(p) === 'tornado' ? 'Rating' : kindClass(p) === 'hail' ? 'Size' : 'Speed', magnitudeText(p));
    put('Fatalities', p.fatalities);
    put('Injuries', p.injuries);
    put('Length', unit(p.len_mi, 'mi'));
    put('Width', unit(p.wid_yd, 'yd'));
    put('Property loss', lossText(p));
    put('Crop loss', dollars(p.closs_usd));
    put('Damage class', p.damage);
    put('Database number', p.om);
    put('Tornado', p.tornado_id);
    put('Watches in force', watchesText(p));
    put('Outlook category', p.outlook);
    put('Position', positionText(p));
    put('Start', p.start_lat !== null && p.start_lat !== undefined ? `${p.start_lat}, ${p.start_lon}` : '');
    put('End', p.end_lat !== null && p.end_lat !== undefined ? `${p.end_lat}, ${p.end_lon}` : '');
    return list;
  }

  // The whole tornado of a segment, when it has more than the one: its whole track's values.
  function wholeDetails(p) {
    const t = p.tornado_id ? wholeTornadoes.get(p.tornado_id) : null;
    if (!t || !(t.segments > 1)) return null;
    const { list, put } = definitions();
    put('Rating', t.label);
    put('Segments', t.segments);
    put('States', t.states);
    put('Fatalities', t.fatalities);
    put('Injuries', t.injuries);
    put('Length', unit(t.len_mi, 'mi'));
    put('Width', unit(t.wid_yd, 'yd'));
    put('Property loss', lossText(t));
    return list;
  }

  function popupOf(p) {
    const box = element('div', null, { class: 'popup' });
    box.append(element('strong', `${kindClass(p) === 'tornado' ? `${magnitudeText(p)} tornado` : kindName(p.kind)} #${p.run_order}`));
    box.append(reportDetails(p));
    const whole = wholeDetails(p);
    if (whole) box.append(element('strong', `The whole tornado ${p.tornado_id}`, { class: 'whole' }), whole);
    return box;
  }

  function watchPopup(p) {
    const box = element('div', null, { class: 'popup' });
    box.append(element('strong', watchName(p)));
    const { list, put } = definitions();
    put('Issued (CST)', when(p.issue_cst));
    put('In force (CST)', span(p.start_cst, p.early_cst || p.end_cst));
    put('Area', p.area === 'product' ? 'the product\u2019s polygon' : p.area === 'record' ? 'the box of its record' : p.area);
    put('Tornado segments inside', p.segments);
    put('Tornadoes inside', p.tornadoes);
    put('Hail inside', p.hail);
    put('Wind inside', p.wind);
    put('Reports inside', p.reports);
    put('Lead time', p.lead_min === null || p.lead_min === undefined ? 'no report' : `${p.lead_min} minutes to the first report`);
    put('Forecaster', p.forecaster);
    box.append(list);
    return box;
  }

  // ----- the map ----------------------------------------------------------------------------

  async function getJson(url) {
    const res = await fetch(url);
    if (!res.ok) throw new Error(`${url}: ${res.status}`);
    return res.json();
  }

  // Makes the map in its container: the projection and the state outlines of the
  // installation. Resolves once the outlines are drawn. chose(runOrder) is told of a report
  // chosen on the map; pick(lat, lon) of a place picked for the history.
  async function create(container, chose) {
    onChoose = chose;
    const projection = await getJson('/outlines?layer=projection');
    map = L.map(container, {
      crs: polarStereographic(projection.refLon),
      center: [38, projection.refLon],
      zoom: 3,
      minZoom: 1,
      maxZoom: 12,
      zoomSnap: 0.25,
      preferCanvas: false,
      attributionControl: false,
    });
    map.createPane('outlook').style.zIndex = 350;
    map.createPane('watches').style.zIndex = 380;
    layers.states = L.geoJSON(null, { style: { color: '#6b6b6b', weight: 1, fill: false }, interactive: false }).addTo(map);
    layers.counties = L.geoJSON(null, { style: { color: '#b5b5b5', weight: 0.5, fill: false }, interactive: false });
    layers.outlook = L.layerGroup().addTo(map);
    layers.outlookLines = L.layerGroup().addTo(map);
    layers.watches = L.layerGroup().addTo(map);
    layers.watchBoxes = L.layerGroup();
    layers.tornado = L.layerGroup().addTo(map);
    layers.hail = L.layerGroup().addTo(map);
    layers.wind = L.layerGroup().addTo(map);
    L.control.scale({ imperial: true, metric: true }).addTo(map);
    L.control.layers(null, {
      'State outlines': layers.states, 'Counties': layers.counties, 'Outlook areas': layers.outlook,
      'Outlook lines (as issued)': layers.outlookLines, 'Watches (product polygons)': layers.watches,
      'Watch boxes (as drawn)': layers.watchBoxes, 'Tornado segments': layers.tornado, 'Hail': layers.hail, 'Wind': layers.wind,
    }, { collapsed: true }).addTo(map);
    let countiesLoaded = false;
    map.on('overlayadd', async (event) => {
      if (event.layer !== layers.counties || countiesLoaded) return;
      countiesLoaded = true;
      layers.counties.addData(await getJson('/outlines?layer=counties'));
      layers.counties.bringToBack();
    });
    map.on('click', (event) => {
      if (!picking) return;
      const done = picking;
      picking = null;
      container.classList.remove('picking');
      done(event.latlng.lat, event.latlng.lng);
    });
    const [states, names] = await Promise.all([getJson('/outlines?layer=states'), getJson('/outlines?layer=county-names').catch(() => ({}))]);
    layers.states.addData(states);
    countyNames = names;
    return map;
  }

  function pickPlace(done) {
    picking = done;
    map.getContainer().classList.add('picking');
  }

  function features(collection) {
    return ((collection && collection.features) || []).filter((f) => f.geometry);
  }

  // The outlook areas as the reports are judged by them (the open lines closed along the
  // national border), and the lines as the products give them, the area to their right.
  function drawOutlook(areas, lines) {
    layers.outlook.clearLayers();
    layers.outlookLines.clearLayers();
    const tooltip = (p) => `Outlook ${p.category || ''} (${when(p.valid_cst) || when(p.issue_cst)} CST)`;
    for (const f of features(areas)) {
      const p = f.properties || {};
      const colour = OUTLOOK[String(p.category || '').trim()] || '#999999';
      L.geoJSON(f, { pane: 'outlook', style: { color: colour, weight: 1.5, fillColor: colour, fillOpacity: 0.3 } })
        .bindTooltip(tooltip(p), { sticky: true }).addTo(layers.outlook);
    }
    for (const f of features(lines)) {
      const p = f.properties || {};
      const colour = OUTLOOK[String(p.category || '').trim()] || '#999999';
      L.geoJSON(f, { pane: 'outlook', style: { color: colour, weight: 2.5, dashArray: '6 4' } })
        .bindTooltip(tooltip(p), { sticky: true }).addTo(layers.outlookLines);
    }
  }

  // The watches by their products' polygons, which the reports are judged by, with their
  // counts; the boxes the map draws from their records beside them.
  function drawWatches(watches, boxes) {
    layers.watches.clearLayers();
    layers.watchBoxes.clearLayers();
    for (const f of features(watches)) {
      const p = f.properties || {};
      const colour = /TORN/i.test(p.type) ? COLOURS.watchT : COLOURS.watchS;
      L.geoJSON(f, {
        pane: 'watches',
        style: { color: colour, weight: 2, fillColor: colour, fillOpacity: 0.04, className: `watch w${p.number}` },
      }).bindPopup(() => watchPopup(p)).addTo(layers.watches);
    }
    for (const f of features(boxes)) {
      const p = f.properties || {};
      const colour = /TORN/i.test(p.type) ? COLOURS.watchT : COLOURS.watchS;
      L.geoJSON(f, { pane: 'watches', interactive: false, style: { color: colour, weight: 1.5, dashArray: '2 4', fill: false } })
        .addTo(layers.watchBoxes);
    }
  }

  // Every report of the view once, from the layer of its kind, in the run's order.
  function reportFeatures(view) {
    const out = [];
    for (const [name] of REPORT_LAYERS) out.push(...(((view.layers[name] || {}).features) || []));
    return out.sort((a, b) => (a.properties.run_order || 0) - (b.properties.run_order || 0));
  }

  function drawReports(view) {
    for (const k of ['tornado', 'hail', 'wind']) layers[k].clearLayers();
    reportsByOrder = new Map();
    // The stronger tornadoes are drawn over the weaker, as on the figures.
    const all = reportFeatures(view).filter((f) => f.geometry)
      .sort((a, b) => (a.properties.rating ?? -1) - (b.properties.rating ?? -1));
    // Many thousands of reports are drawn on a canvas; fewer as elements that can be reached.
    const renderer = all.length > 4000 ? L.canvas({ padding: 0.2 }) : L.svg();
    for (const f of all) {
      const p = f.properties || {};
      const kind = kindClass(p);
      const style = markStyle(p);
      const track = f.geometry.type === 'LineString';
      const className = `report ${kind} ${track ? 'track' : 'point'} r${p.run_order}`;
      let layer;
      if (track) {
        // A tornado segment along its track.
        layer = L.polyline(f.geometry.coordinates.map(([x, y]) => [y, x]), { color: style.colour, weight: style.width, renderer, className });
      } else {
        // A point: a tornado segment of one point by its rating, hail and wind by class, on a white edge.
        const [x, y] = f.geometry.coordinates;
        layer = L.circleMarker([y, x], {
          radius: style.radius || style.width + 2, color: '#ffffff', weight: 1, fillColor: style.colour, fillOpacity: 0.95, renderer, className,
        });
      }
      layer.baseWeight = layer.options.weight;
      layer.bindPopup(() => popupOf(p), { maxWidth: 340 });
      layer.on('click', () => choose(p.run_order, 'map'));
      layer.addTo(layers[kind]);
      reportsByOrder.set(p.run_order, { feature: f, layer });
    }
  }

  // The view around what the run drew: its reports and watches, else the map's centre.
  function frame(view) {
    const bounds = L.latLngBounds([]);
    for (const k of ['tornado', 'hail', 'wind', 'watches']) {
      layers[k].eachLayer((l) => {
        const b = l.getBounds ? l.getBounds() : L.latLngBounds([l.getLatLng()]);
        if (b.isValid()) bounds.extend(b);
      });
    }
    // Framed at once: a zoom still moving would drop the next view's framing, and the view is
    // complete only once it stands.
    map.stop();
    if (bounds.isValid()) map.fitBounds(bounds.pad(0.08), { maxZoom: 8, animate: false });
    else if (view.centre) map.setView(view.centre, 5, { animate: false });
  }

  // Shows a report chosen in the table or on the map in both.
  function choose(runOrder, from) {
    const chosen = reportsByOrder.get(runOrder);
    if (!chosen) return;
    if (selectedOrder !== null && reportsByOrder.has(selectedOrder)) {
      const old = reportsByOrder.get(selectedOrder).layer;
      old.setStyle({ weight: old.baseWeight, color: old instanceof L.CircleMarker ? '#ffffff' : old.options.color });
    }
    selectedOrder = runOrder;
    // The chosen report stands out: a track drawn wider, a point ringed in black.
    if (chosen.layer instanceof L.CircleMarker) chosen.layer.setStyle({ weight: 3, color: '#000000' });
    else chosen.layer.setStyle({ weight: chosen.layer.baseWeight + 4 });
    chosen.layer.bringToFront();
    if (from !== 'map') {
      const b = chosen.layer.getBounds ? chosen.layer.getBounds() : L.latLngBounds([chosen.layer.getLatLng()]);
      map.closePopup();
      map.setView(b.getCenter(), Math.max(map.getZoom(), 6));
      chosen.layer.openPopup();
    }
    if (onChoose) onChoose(runOrder, from);
  }

  // Draws the view; resolves once it is framed (after the page has laid the map out).
  function show(view) {
    drawOutlook(view.layers.outlook_areas, view.layers.outlook_lines);
    drawWatches(view.layers.watches, view.layers.watch_boxes);
    drawReports(view);
    return new Promise((resolve) => requestAnimationFrame(() => {
      map.invalidateSize(false);
      frame(view);
      resolve();
    }));
  }

  // What the map holds, for scripts that check it against the export.
  function counts() {
    const out = {};
    for (const k of ['tornado', 'hail', 'wind', 'watches', 'watchBoxes', 'outlook', 'outlookLines']) {
      out[k] = layers[k] ? layers[k].getLayers().length : 0;
    }
    return out;
  }

  // ----- the table of events ----------------------------------------------------------------

  const COLUMNS = [
    { key: 'run_order', title: '#', value: (p) => p.run_order, numeric: true },
    { key: 'time_cst', title: 'Time (CST)', value: (p) => when(p.time_cst) },
    { key: 'time_utc', title: 'Time (UTC)', value: (p) => when(p.time_utc) },
    { key: 'kind', title: 'Kind', value: (p) => kindName(p.kind) },
    { key: 'state', title: 'State', value: (p) => p.state || '' },
    { key: 'county', title: 'County', value: (p) => countyText(p), shown: (p) => countyText(p, true) },
    { key: 'magnitude', title: 'Rating, size or speed', value: magnitudeText, sort: magnitudeValue, numeric: true, descending: true },
    { key: 'fatalities', title: 'Fatalities', value: (p) => p.fatalities ?? '', numeric: true, descending: true },
    { key: 'injuries', title: 'Injuries', value: (p) => p.injuries ?? '', numeric: true, descending: true },
    { key: 'om', title: 'Database number', value: (p) => p.om ?? '', numeric: true },
    { key: 'tornado_id', title: 'Tornado', value: (p) => p.tornado_id || '' },
    { key: 'watches', title: 'Watches', value: watchesText },
    { key: 'outlook', title: 'Outlook', value: (p) => p.outlook || '' },
  ];
  let rows = [];
  let sortKey = 'run_order';
  let sortDescending = false;

  function sortValue(column, p) {
    const v = column.sort ? column.sort(p) : column.value(p);
    if (!column.numeric) return String(v);
    return v === '' || v === null || v === undefined ? -Infinity : Number(v);
  }

  function visibleKinds() {
    return new Set(['tornado', 'hail', 'wind'].filter((k) => $('show-' + k).checked));
  }

  // The rows put on the page at a time: a whole record's tens of thousands come a page at a
  // time; the CSV holds them all.
  const PAGE = 1000;
  let shownRows = [];  // the rows of the visible kinds in the order chosen
  let rendered = 0;    // how many of them are on the page

  function rowOf(p) {
    const tr = element('tr', null, { 'data-order': String(p.run_order), class: kindClass(p) });
    if (p.run_order === selectedOrder) tr.classList.add('chosen');
    for (const c of COLUMNS) {
      const td = element('td');
      if (c.key === 'run_order') {
        const b = element('button', String(p.run_order), { type: 'button', class: 'link', 'aria-label': `show report ${p.run_order} on the map` });
        b.addEventListener('click', () => choose(p.run_order, 'table'));
        td.append(b);
      } else {
        td.textContent = String(c.shown ? c.shown(p) : c.value(p));
        if (c.shown) td.title = String(c.value(p));
      }
      if (c.numeric) td.className = 'number';
      if (c.key === 'county' || c.key === 'watches') td.className = 'wrap';
      tr.append(td);
    }
    return tr;
  }

  // Puts the shown rows up to upTo on the page, after those already there.
  function renderRows(upTo) {
    const fragment = document.createDocumentFragment();
    const end = Math.min(shownRows.length, upTo);
    for (let i = rendered; i < end; i++) fragment.append(rowOf(shownRows[i]));
    $('events').tBodies[0].append(fragment);
    rendered = end;
    const more = $('events-more');
    more.hidden = rendered >= shownRows.length;
    more.textContent = `Show ${Math.min(PAGE, shownRows.length - rendered)} more of the ${shownRows.length - rendered} not yet in the table`;
  }

  // How many tornado segments, whole tornadoes, hail and wind reports a list holds.
  function tally(list) {
    const out = { segments: 0, tornadoes: 0, hail: 0, wind: 0 };
    const ids = new Set();
    for (const p of list) {
      const kind = kindClass(p);
      if (kind !== 'tornado') {
        out[kind] += 1;
        continue;
      }
      out.segments += 1;
      // A segment without the tornado it belongs to stands for one.
      if (!p.tornado_id) out.tornadoes += 1;
      else if (!ids.has(p.tornado_id)) ids.add(p.tornado_id), out.tornadoes += 1;
    }
    return out;
  }

  function renderTable() {
    const column = COLUMNS.find((c) => c.key === sortKey);
    const kinds = visibleKinds();
    const shown = rows.filter((p) => kinds.has(kindClass(p)));
    shown.sort((a, b) => {
      const x = sortValue(column, a), y = sortValue(column, b);
      const order = x < y ? -1 : x > y ? 1 : a.run_order - b.run_order;
      return sortDescending ? -order : order;
    });
    const head = $('events').tHead.rows[0];
    for (const th of head.cells) {
      const key = th.dataset.key;
      th.setAttribute('aria-sort', key === sortKey ? (sortDescending ? 'descending' : 'ascending') : 'none');
    }
    shownRows = shown;
    rendered = 0;
    $('events').tBodies[0].replaceChildren();
    renderRows(PAGE);
    const t = tally(shown);
    const segments = t.segments === 1 ? '1 tornado segment' : `${t.segments} tornado segments`;
    $('events-count').textContent = `${shown.length} of ${rows.length} reports shown: ${segments} of ` +
      `${t.tornadoes === 1 ? '1 tornado' : `${t.tornadoes} tornadoes`}, ${t.hail} hail, ${t.wind} wind`;
    // The table as it stands, to save.
    const csv = [COLUMNS.map((c) => c.title)].concat(shown.map((p) => COLUMNS.map((c) => String(c.value(p)))))
      .map((r) => r.map((v) => (/[",\n]/.test(v) ? `"${v.replace(/"/g, '""')}"` : v)).join(',')).join('\r\n') + '\r\n';
    const link = $('events-csv');
    if (link.dataset.url) URL.revokeObjectURL(link.dataset.url);
    link.dataset.url = URL.createObjectURL(new Blob([csv], { type: 'text/csv' }));
    link.href = link.dataset.url;
  }

  function buildTable() {
    const head = $('events').tHead.rows[0];
    head.textContent = '';
    for (const c of COLUMNS) {
      const th = element('th', null, { scope: 'col', 'data-key': c.key });
      const b = element('button', c.title, { type: 'button', class: 'sort' });
      b.addEventListener('click', () => {
        if (sortKey === c.key) sortDescending = !sortDescending;
        else {
          sortKey = c.key;
          sortDescending = Boolean(c.descending);
        }
        renderTable();
        // A new order is shown from its top.
        $('events').closest('.scroll').scrollTop = 0;
      });
      th.append(b);
      head.append(th);
    }
    $('events-more').addEventListener('click', () => renderRows(rendered + PAGE));
    for (const k of ['tornado', 'hail', 'wind']) {
      $('show-' + k).addEventListener('change', () => {
        renderTable();
        if (map) {
          if ($('show-' + k).checked) layers[k].addTo(map);
          else layers[k].remove();
        }
      });
    }
  }

  function showTable(view, fileStem) {
    rows = reportFeatures(view).map((f) => f.properties || {});
    wholeTornadoes = new Map((((view.layers.tornadoes || {}).features) || []).map((f) => f.properties || {})
      .filter((t) => t.tornado_id).map((t) => [t.tornado_id, t]));
    $('events-csv').setAttribute('download', `${fileStem}-events.csv`);
    renderTable();
  }

  function markRow(runOrder) {
    for (const tr of $('events').tBodies[0].querySelectorAll('tr.chosen')) tr.classList.remove('chosen');
    // A row not yet on the page is put there, with those before it.
    const at = shownRows.findIndex((p) => p.run_order === runOrder);
    if (at >= rendered) renderRows(at + 1);
    const tr = $('events').tBodies[0].querySelector(`tr[data-order="${runOrder}"]`);
    if (tr) {
      tr.classList.add('chosen');
      // The row is brought into sight inside the table's own box; the page stays where it is.
      const box = tr.closest('.scroll');
      const offset = tr.getBoundingClientRect().top - box.getBoundingClientRect().top;
      if (offset < 0 || offset > box.clientHeight - tr.offsetHeight) box.scrollTop += offset - box.clientHeight / 2;
    }
  }

  // ----- the verification -------------------------------------------------------------------

  function showVerification(view) {
    const lines = $('verification-lines');
    lines.replaceChildren(...(view.verification || []).map((l) => element('li', l)));
    if (!lines.childElementCount) lines.append(element('li', 'Watches (WT, WS) and an outlook (OTLK=) on the line are verified by the reports.'));
    const watchBody = $('watch-table').tBodies[0];
    const watches = ((view.layers.watches && view.layers.watches.features) || []).map((f) => f.properties || {});
    watchBody.replaceChildren(...watches.map((p) => {
      const tr = element('tr');
      tr.append(element('th', watchName(p), { scope: 'row' }), element('td', span(p.start_cst, p.early_cst || p.end_cst), { class: 'wrap' }));
      for (const k of ['segments', 'tornadoes', 'hail', 'wind', 'reports', 'lead_min']) tr.append(element('td', p[k] ?? '', { class: 'number' }));
      return tr;
    }));
    $('watch-table').hidden = watches.length === 0;
    const outlookBody = $('outlook-table').tBodies[0];
    const categories = ((view.layers.outlook_categories && view.layers.outlook_categories.features) || []).map((f) => f.properties || {});
    categories.sort((a, b) => OUTLOOK_ORDER.indexOf(a.category) - OUTLOOK_ORDER.indexOf(b.category));
    outlookBody.replaceChildren(...categories.map((p) => {
      const tr = element('tr');
      tr.append(element('th', p.category, { scope: 'row' }));
      for (const k of ['segments', 'tornadoes', 'hail', 'wind', 'reports']) tr.append(element('td', p[k] ?? '', { class: 'number' }));
      return tr;
    }));
    $('outlook-table').hidden = categories.length === 0;
  }

  // The legend of the ratings: a swatch of each on the scale of the period ("EF0" ...).
  function ratingLegend(scale) {
    const box = $('legend-ratings');
    box.replaceChildren(...RATING_COLOURS.map((colour, r) => {
      const item = element('span', `${scale === 'F/EF' ? 'F/EF' : scale || 'F'}${r}`, { class: 'rating' });
      const swatch = element('span', null, { class: 'swatch', 'aria-hidden': 'true' });
      swatch.style.background = colour;
      swatch.style.height = `${RATING_WIDTHS[r] / 2 + 1}px`;
      item.prepend(swatch);
      return item;
    }));
  }

  const api = {
    available: () => typeof root.L !== 'undefined',
    create, show, counts, choose, pickPlace, buildTable, showTable, markRow, showVerification, reportDetails, ratingLegend,
    when, span,
    get map() { return map; },
  };
  root.StormapExplore = api;
})(this);
