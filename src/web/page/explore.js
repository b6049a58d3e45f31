// SPDX-License-Identifier: MIT
// The run on an interactive map (Leaflet, in the map's own north polar stereographic
// projection, over the installation's outlines), its table of events and its verification,
// all from the one answer of /map?format=view: the export's layers, the statistics and the
// verification lines. The map and the table are linked both ways: a report chosen in one is
// shown in the other.
(function (root) {
  'use strict';

  const $ = (id) => document.getElementById(id);
  const COLOURS = { tornado: '#d62728', hail: '#1a8f1a', wind: '#1f4fd1', watchT: '#d62728', watchS: '#1f4fd1' };
  // The outlook categories in the colours forecasters know them by.
  const OUTLOOK = {
    TSTM: '#c1e9c1', MRGL: '#66a366', SLGT: '#f6f67f', ENH: '#e6c27a', MDT: '#e67f7f', HIGH: '#ff66ff',
  };
  const OUTLOOK_ORDER = ['HIGH', 'MDT', 'ENH', 'SLGT', 'MRGL', 'TSTM', 'NONE', 'UNKNOWN'];

  let map = null;
  let layers = {};
  let countyNames = {};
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
  function kindName(kind) {
    return kind === 'tornado' ? 'Tornado' : kind === 'hail' ? 'Hail' : kind === 'wind' ? 'Wind' : String(kind || '');
  }
  function kindClass(p) {
    return p.kind === 'hail' ? 'hail' : p.kind === 'wind' ? 'wind' : 'tornado';
  }
  function magnitudeText(p) {
    if (kindClass(p) === 'hail') return p.hail_in === null || p.hail_in === undefined ? '' : `${p.hail_in} in`;
    if (kindClass(p) === 'wind') return p.wind_kt === null || p.wind_kt === undefined ? 'no speed measured' : `${p.wind_kt} kt`;
    if (p.f_scale === null || p.f_scale === undefined) return p.scale ? `${p.scale}U` : 'unrated';
    return `${p.scale || 'F'}${p.f_scale}`;
  }
  function magnitudeValue(p) {
    if (kindClass(p) === 'hail') return p.hail_in ?? -1;
    if (kindClass(p) === 'wind') return p.wind_kt ?? -1;
    return p.f_scale ?? -1;
  }
  // The counties of a report by name and FIPS code ("Tuscaloosa (01125)"), or by name alone.
  function countyText(p, namesOnly) {
    const codes = String(p.counties || '').split(/[,; ]+/).filter((c) => c);
    return codes.map((c) => (countyNames[c] ? (namesOnly ? countyNames[c] : `${countyNames[c]} (${c})`) : c)).join(', ');
  }
  function watchesText(p) {
    if (p.watches === null || p.watches === undefined || p.watches === '') return '';
    return Array.isArray(p.watches) ? p.watches.join(', ') : String(p.watches);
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

  // The attributes of a report as a definition list, the verification with them.
  function reportDetails(p) {
    const list = element('dl', null, { class: 'attributes' });
    const put = (name, value) => {
      if (value === '' || value === null || value === undefined) return;
      list.append(element('dt', name), element('dd', String(value)));
    };
    put('Time (CST)', when(p.time_cst));
    put('Time (UTC)', when(p.time_utc));
    put('State', p.state);
    put('County', countyText(p));
    put(kindClass(p) === 'tornado' ? 'Rating' : kindClass(p) === 'hail' ? 'Size' : 'Speed', magnitudeText(p));
    put('Fatalities', p.fatalities);
    put('Injuries', p.injuries);
    put('Damage class', p.damage);
    put('Database number', p.om);
    if (p.tornado_id !== undefined) put('Tornado', p.tornado_id);
    put('Watches in force', watchesText(p) || (p.watches === null ? '' : 'none'));
    put('Outlook category', p.outlook);
    put('Start', p.start_lat !== null && p.start_lat !== undefined ? `${p.start_lat}, ${p.start_lon}` : '');
    put('End', p.end_lat !== null && p.end_lat !== undefined ? `${p.end_lat}, ${p.end_lon}` : '');
    return list;
  }

  function popupOf(p) {
    const box = element('div', null, { class: 'popup' });
    box.append(element('strong', `${kindName(p.kind)} #${p.run_order}`));
    box.append(reportDetails(p));
    return box;
  }

  function watchPopup(p) {
    const box = element('div', null, { class: 'popup' });
    box.append(element('strong', watchName(p)));
    const list = element('dl', null, { class: 'attributes' });
    const put = (name, value) => { if (value !== null && value !== undefined && value !== '') list.append(element('dt', name), element('dd', String(value))); };
    put('Issued (CST)', when(p.issue_cst));
    put('In force (CST)', `${when(p.start_cst)} ${dash} ${when(p.early_cst || p.end_cst)}`);
    put('Tornado segments inside', p.tornadoes);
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
    layers.watches = L.layerGroup().addTo(map);
    layers.tornado = L.layerGroup().addTo(map);
    layers.hail = L.layerGroup().addTo(map);
    layers.wind = L.layerGroup().addTo(map);
    L.control.scale({ imperial: true, metric: true }).addTo(map);
    L.control.layers(null, {
      'State outlines': layers.states, 'Counties': layers.counties, 'Outlook areas': layers.outlook,
      'Watches': layers.watches, 'Tornadoes': layers.tornado, 'Hail': layers.hail, 'Wind': layers.wind,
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

  function drawOutlook(collection) {
    layers.outlook.clearLayers();
    for (const f of (collection && collection.features) || []) {
      if (!f.geometry) continue;
      const p = f.properties || {};
      const colour = OUTLOOK[String(p.category || '').trim()] || '#999999';
      const closed = f.geometry.type === 'Polygon' || f.geometry.type === 'MultiPolygon';
      L.geoJSON(f, {
        pane: 'outlook',
        style: { color: colour, weight: closed ? 1.5 : 2.5, fillColor: colour, fillOpacity: closed ? 0.3 : 0, dashArray: closed ? null : '6 4' },
      }).bindTooltip(`Outlook ${p.category || ''} (${when(p.valid_cst) || when(p.issue_cst)} CST)`, { sticky: true })
        .addTo(layers.outlook);
    }
  }

  function drawWatches(collection) {
    layers.watches.clearLayers();
    for (const f of (collection && collection.features) || []) {
      if (!f.geometry) continue;
      const p = f.properties || {};
      const colour = /TORN/i.test(p.type) ? COLOURS.watchT : COLOURS.watchS;
      L.geoJSON(f, {
        pane: 'watches',
        style: { color: colour, weight: 2, fillColor: colour, fillOpacity: 0.04, className: `watch w${p.number}` },
      }).bindPopup(() => watchPopup(p)).addTo(layers.watches);
    }
  }

  function drawReports(collection) {
    for (const k of ['tornado', 'hail', 'wind']) layers[k].clearLayers();
    reportsByOrder = new Map();
    const features = (collection && collection.features) || [];
    // Many thousands of reports are drawn on a canvas; fewer as elements that can be reached.
    const renderer = features.length > 4000 ? L.canvas({ padding: 0.2 }) : L.svg();
    for (const f of features) {
      if (!f.geometry) continue;
      const p = f.properties || {};
      const kind = kindClass(p);
      const colour = COLOURS[kind];
      const className = `report ${kind} r${p.run_order}`;
      let layer;
      // Every report is at its start; a tornado's track runs on to its end point.
      if (p.end_lat !== undefined && p.end_lat !== null && p.end_lon !== undefined && p.end_lon !== null) {
        const [x, y] = f.geometry.coordinates;
        layer = L.polyline([[y, x], [p.end_lat, p.end_lon]], { color: colour, weight: 3.5, renderer, className });
      } else {
        const [x, y] = f.geometry.coordinates;
        layer = L.circleMarker([y, x], {
          radius: kind === 'tornado' ? 5 : 4, color: kind === 'tornado' ? colour : '#ffffff', weight: 1,
          fillColor: colour, fillOpacity: 0.9, renderer, className,
        });
      }
      layer.bindPopup(() => popupOf(p), { maxWidth: 320 });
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
    if (bounds.isValid()) map.fitBounds(bounds.pad(0.08), { maxZoom: 8 });
    else if (view.centre) map.setView(view.centre, 5);
  }

  // Shows a report chosen in the table or on the map in both.
  function choose(runOrder, from) {
    const chosen = reportsByOrder.get(runOrder);
    if (!chosen) return;
    if (selectedOrder !== null && reportsByOrder.has(selectedOrder)) {
      const old = reportsByOrder.get(selectedOrder).layer;
      if (old.setStyle) old.setStyle({ weight: old instanceof L.CircleMarker ? 1 : 3.5 });
    }
    selectedOrder = runOrder;
    if (chosen.layer.setStyle) chosen.layer.setStyle({ weight: chosen.layer instanceof L.CircleMarker ? 3 : 7 });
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
    drawOutlook(view.layers.outlook_areas);
    drawWatches(view.layers.watches);
    drawReports(view.layers.reports);
    return new Promise((resolve) => requestAnimationFrame(() => {
      map.invalidateSize(false);
      frame(view);
      resolve();
    }));
  }

  // What the map holds, for scripts that check it against the export.
  function counts() {
    const out = {};
    for (const k of ['tornado', 'hail', 'wind', 'watches', 'outlook']) out[k] = layers[k] ? layers[k].getLayers().length : 0;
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
    const body = $('events').tBodies[0];
    const fragment = document.createDocumentFragment();
    for (const p of shown) {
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
      fragment.append(tr);
    }
    body.replaceChildren(fragment);
    $('events-count').textContent = `${shown.length} of ${rows.length} reports shown`;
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
    rows = ((view.layers.reports && view.layers.reports.features) || []).map((f) => f.properties || {});
    $('events-csv').setAttribute('download', `${fileStem}-events.csv`);
    renderTable();
  }

  function markRow(runOrder) {
    for (const tr of $('events').tBodies[0].querySelectorAll('tr.chosen')) tr.classList.remove('chosen');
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
      tr.append(element('th', watchName(p), { scope: 'row' }), element('td', `${when(p.start_cst)} ${dash} ${when(p.early_cst || p.end_cst)}`));
      for (const k of ['tornadoes', 'hail', 'wind', 'reports', 'lead_min']) tr.append(element('td', p[k] ?? '', { class: 'number' }));
      return tr;
    }));
    $('watch-table').hidden = watches.length === 0;
    const outlookBody = $('outlook-table').tBodies[0];
    const categories = ((view.layers.outlook_categories && view.layers.outlook_categories.features) || []).map((f) => f.properties || {});
    categories.sort((a, b) => OUTLOOK_ORDER.indexOf(a.category) - OUTLOOK_ORDER.indexOf(b.category));
    outlookBody.replaceChildren(...categories.map((p) => {
      const tr = element('tr');
      tr.append(element('th', p.category, { scope: 'row' }));
      for (const k of ['tornadoes', 'hail', 'wind', 'reports']) tr.append(element('td', p[k] ?? '', { class: 'number' }));
      return tr;
    }));
    $('outlook-table').hidden = categories.length === 0;
  }

  const api = {
    available: () => typeof root.L !== 'undefined',
    create, show, counts, choose, pickPlace, buildTable, showTable, markRow, showVerification, reportDetails,
    get map() { return map; },
  };
  root.StormapExplore = api;
})(this);
