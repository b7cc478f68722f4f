'use strict';
// The station page: reads the station's JSON API and its live stream, changes nothing.
(function () {
  const $ = (id) => document.getElementById(id);
  const el = (tag, cls, text) => {
    const e = document.createElement(tag);
    if (cls) e.className = cls;
    if (text !== undefined) e.textContent = text;
    return e;
  };
  const SVG = 'http://www.w3.org/2000/svg';
  // How the radio's and the rotator's fields are listed; the last error comes last.
  const DAEMON_ORDER = ['state', 'transmitter', 'nominal', 'corrected', 'sent', 'offset', 'frequencies',
    'target', 'antenna', 'off', 'positions'];
  const svg = (tag, attrs) => {
    const e = document.createElementNS(SVG, tag);
    for (const k in attrs) e.setAttribute(k, attrs[k]);
    return e;
  };
  const st = { lastFrame: 0, lastEvent: 0, stream: null, polling: null, lastContact: 0,
               status: null, passes: null, catalogue: 0, charts: {}, telemetryAt: 0,
               valuesSeen: false };
  const MAX_FRAMES = 300, MAX_EVENTS = 300;

  function notice(text) {
    const n = $('notice');
    n.hidden = !text;
    n.textContent = text || '';
  }
  function live(cls, text) {
    const l = $('live');
    l.className = 'live ' + cls;
    l.textContent = text;
  }
  function contact() {
    st.lastContact = Date.now();
  }
  async function get(path) {
    const r = await fetch(path, { credentials: 'same-origin', cache: 'no-store' });
    if (r.status === 401) throw new Error('this station asks for its token: open the page as /?token=…');
    if (!r.ok) throw new Error(path + ': HTTP ' + r.status);
    const j = await r.json();
    contact();
    return j;
  }

  // --- station card
  function showStatus(s) {
    st.status = s;
    $('version').textContent = s.version || '';
    $('sat').textContent = s.satellite ? s.satellite + (s.catalogueNumber ? ' (' + s.catalogueNumber + ')' : '') : 'none chosen';
    const t = s.tracking;
    $('azel').textContent = t ? t.az.toFixed(1) + '° / ' + t.el.toFixed(1) + '°' : '–';
    $('azel').className = t && t.el > 0 ? 'good' : '';
    $('countdown').textContent = s.countdown || '–';
    $('sunlit').textContent = t ? (t.sunlit ? 'sunlit' : 'in eclipse') : '–';
    const c = s.connection || {};
    $('conn').textContent = (c.server || '') + ' ' + (c.state || '');
    $('conn').className = c.connected ? 'good' : 'bad';
    const cap = s.capture || {};
    $('rec').textContent = s.recordingPaused ? 'paused (disk full) ' + (cap.file || '') : (cap.file || 'no capture file yet');
    $('rec').className = s.recordingPaused ? 'bad' : '';
    const n = s.counters || {};
    $('counts').textContent = (n.frames || 0) + ' frames, ' + (n.packets || 0) + ' chunks, ' + (n.bytes || 0) + ' bytes';
    const f = s.forwarding;
    if (!f) $('fwd').textContent = 'off';
    else if (!f.enabled) $('fwd').textContent = 'off' + (f.offReason ? ': ' + f.offReason : '');
    else {
      const parts = (f.urls || []).map((u) => u.url.replace(/^https?:\/\//, '') + ': ' + u.delivered + ' sent, ' + u.queued + ' queued' + (u.failing ? ' (failing: ' + u.lastError + ')' : ''));
      $('fwd').textContent = (f.active ? '' : 'paused; ') + (parts.join('; ') || 'on');
      $('fwd').className = (f.urls || []).some((u) => u.failing) ? 'warn' : '';
    }
    $('age').textContent = s.elementAgeDays !== undefined ? s.elementAgeDays.toFixed(1) + ' days old' + (s.elementsTooOld ? ' (too old)' : '') : '–';
    $('age').className = s.elementsTooOld ? 'bad' : '';
    for (const k of ['radio', 'rotator']) {
      const v = s[k];
      $(k).hidden = $(k + '-t').hidden = !v;
      if (!v) continue;
      // The state first, the last error last, the rest in the order a user reads them.
      const rank = (x) => x === 'error' ? DAEMON_ORDER.length + 1 : (DAEMON_ORDER.indexOf(x) + 1 || DAEMON_ORDER.length + 1) - 1;
      $(k).textContent = Object.keys(v).sort((a, b) => rank(a) - rank(b)).map((x) => x + ' ' + v[x]).join(', ');
      $(k).className = v.state === 'fault' ? 'bad' : (v.state === 'connecting' ? 'warn' : '');
    }
    if (s.catalogueNumber !== st.catalogue || (st.passes && st.passes.satellite !== s.satellite)) {
      st.catalogue = s.catalogueNumber;
      loadPasses();
      loadTelemetry();
    }
    drawSky();
  }

  // --- sky plot
  function skyXY(az, elv) {
    const r = 90 * (90 - Math.max(0, Math.min(90, elv))) / 90;
    const a = az * Math.PI / 180;
    return [100 + r * Math.sin(a), 100 - r * Math.cos(a)];
  }
  function drawSky() {
    const box = $('sky');
    const g = svg('svg', { viewBox: '0 0 200 200', role: 'img', 'aria-label': 'sky plot' });
    for (const e of [0, 30, 60]) g.appendChild(svg('circle', { class: 'ring', cx: 100, cy: 100, r: 90 * (90 - e) / 90 }));
    g.appendChild(svg('line', { class: 'axis', x1: 10, y1: 100, x2: 190, y2: 100 }));
    g.appendChild(svg('line', { class: 'axis', x1: 100, y1: 10, x2: 100, y2: 190 }));
    for (const [t, x, y] of [['N', 100, 8], ['E', 195, 103], ['S', 100, 198], ['W', 5, 103]]) {
      const l = svg('text', { class: 'label', x, y });
      l.textContent = t;
      g.appendChild(l);
    }
    const p = st.passes && st.passes.skyPass;
    if (p && p.track && p.track.length) {
      const d = p.track.map((pt, i) => (i ? 'L' : 'M') + skyXY(pt[0], pt[1]).map((v) => v.toFixed(1)).join(' ')).join(' ');
      g.appendChild(svg('path', { class: 'track', d }));
      const [ax, ay] = skyXY(p.track[0][0], p.track[0][1]);
      const [lx, ly] = skyXY(p.track[p.track.length - 1][0], p.track[p.track.length - 1][1]);
      g.appendChild(svg('circle', { class: 'aos', cx: ax, cy: ay, r: 3 }));
      g.appendChild(svg('circle', { class: 'los', cx: lx, cy: ly, r: 3 }));
      $('skytitle').textContent = (p.underWay ? 'pass under way, ' : 'next pass, ') + 'max ' + p.maxEl.toFixed(0) + '° at ' + p.tca.substr(11, 5) + ' UTC';
    } else {
      $('skytitle').textContent = st.passes ? 'no pass in the next days' : '';
    }
    const t = st.status && st.status.tracking;
    if (t && t.el > 0) {
      const [sx, sy] = skyXY(t.az, t.el);
      g.appendChild(svg('circle', { class: 'sat', cx: sx, cy: sy, r: 5 }));
    }
    box.replaceChildren(g);
  }

  // --- passes
  function fmtTime(iso) { return iso ? iso.substr(0, 16).replace('T', ' ') : ''; }
  function fmtDur(s) { const m = Math.floor(s / 60); return m + ':' + String(Math.round(s % 60)).padStart(2, '0'); }
  async function loadPasses() {
    try {
      st.passes = await get('/api/passes?days=2');
    } catch (e) { return; }
    const body = $('passtable').tBodies[0];
    body.replaceChildren();
    const now = Date.now() / 1000;
    for (const p of st.passes.passes || []) {
      const tr = el('tr', p.aosUnix <= now && now <= p.losUnix ? 'now' : '');
      for (const v of [fmtTime(p.aos), p.aosAz.toFixed(0) + '°', p.maxEl.toFixed(1) + '°', fmtTime(p.los), p.losAz.toFixed(0) + '°', fmtDur(p.durationS), p.sunlit ? 'yes' : 'no'])
        tr.appendChild(el('td', '', v));
      body.appendChild(tr);
    }
    if (!(st.passes.passes || []).length) {
      const tr = el('tr');
      const td = el('td', 'muted', st.passes.satellite ? 'No pass above ' + st.passes.minEl + '° in the next two days.' : 'No satellite chosen.');
      td.colSpan = 7;
      tr.appendChild(td);
      body.appendChild(tr);
    }
    const age = st.passes.elementAgeDays;
    $('passinfo').textContent = (st.passes.satellite || '') + (age !== undefined ? ', elements ' + age.toFixed(1) + ' days old' : '') + ', model ' + st.passes.model;
    drawSky();
  }

  // --- monitor lines
  function addFrame(f) {
    if (f.seq <= st.lastFrame) return;
    st.lastFrame = f.seq;
    const li = el('li', 'new');
    li.dataset.seq = f.seq;
    li.appendChild(el('time', '', f.time.substr(11, 12) + ' '));
    li.appendChild(el('span', 'tag ' + (f.recorded ? 'rec' : 'norec'), f.recorded ? 'rec' : 'not rec'));
    li.appendChild(el('span', 'num', '#' + f.packet + ' '));
    li.appendChild(el('span', 'text', f.text));
    if (f.values) {
      li.appendChild(el('span', 'vals', '▸ ' + Object.keys(f.values).length + ' values'));
      st.valuesSeen = true;
    }
    li.addEventListener('click', () => {
      const open = li.querySelector('.more');
      if (open) { open.remove(); return; }
      let text = f.time + '  packet ' + f.packet + (f.port ? '  port ' + f.port : '') + '\n' + (f.recorded ? 'recorded' : 'not recorded: ' + (f.notRecordedWhy || '')) + '\n' + f.hex;
      if (f.values) text += '\n' + Object.keys(f.values).map((k) => k + ' = ' + f.values[k]).join('\n');
      li.appendChild(el('div', 'more', text));
    });
    const list = $('frames');
    list.insertBefore(li, list.firstChild);
    while (list.children.length > MAX_FRAMES) list.removeChild(list.lastChild);
    if (f.values && Date.now() - st.telemetryAt > 5000) loadTelemetry();
  }

  // --- events
  function addEvent(e) {
    if (e.seq <= st.lastEvent) return;
    st.lastEvent = e.seq;
    const li = el('li');
    li.appendChild(el('time', '', e.time.substr(0, 19) + ' '));
    li.appendChild(document.createTextNode(e.text));
    const list = $('events');
    list.insertBefore(li, list.firstChild);
    while (list.children.length > MAX_EVENTS) list.removeChild(list.lastChild);
    if (/^(satellite|elements|follow)/i.test(e.text)) loadPasses();
  }

  // --- captures
  function kb(n) { return n < 1024 ? n + ' B' : n < 1048576 ? (n / 1024).toFixed(1) + ' KB' : (n / 1048576).toFixed(1) + ' MB'; }
  async function loadCaptures() {
    let j;
    try { j = await get('/api/captures'); } catch (e) { return; }
    const ul = $('captures');
    ul.replaceChildren();
    for (const f of j.files.slice(0, 50)) {
      const li = el('li', '', f.name + ' ');
      li.appendChild(el('span', 'muted', kb(f.bytes) + ', ' + fmtTime(f.modified)));
      const a = el('a', '', '.kss'); a.href = f.kss; a.download = '';
      const b = el('a', '', 'pcap'); b.href = f.pcap; b.download = '';
      li.append(a, b);
      ul.appendChild(li);
    }
    if (!j.files.length) ul.appendChild(el('li', 'muted', 'No capture files yet.'));
  }

  // --- charts
  async function loadTelemetry() {
    if (!st.catalogue) return;
    st.telemetryAt = Date.now();
    let j;
    try { j = await get('/api/telemetry/' + st.catalogue); } catch (e) { return; }
    const area = $('chartarea');
    if (!j.names.length || !j.rows.length) {
      $('chartnote').textContent = j.decoder ? 'No decoded values for this satellite yet.' : 'No telemetry description decodes this satellite.';
      return;
    }
    if (typeof Dygraph === 'undefined') {
      $('chartnote').textContent = 'Charts need the chart library (Debian package libjs-dygraphs), which this station does not have.';
      return;
    }
    $('chartnote').textContent = '';
    j.names.slice(0, 12).forEach((name, i) => {
      const data = j.rows.filter((r) => typeof r[i + 1] === 'number').map((r) => [new Date(r[0]), r[i + 1]]);
      if (!data.length) return;
      let c = st.charts[name];
      if (!c) {
        const div = el('div', 'chart');
        area.appendChild(div);
        c = st.charts[name] = new Dygraph(div, data, { labels: ['time', name], title: name, legend: 'follow', drawPoints: true, strokeWidth: 1.2, labelsUTC: true });
      } else c.updateOptions({ file: data });
    });
  }

  // --- live stream and polling
  async function poll() {
    try {
      const [s, f, e] = await Promise.all([get('/api/status'), get('/api/frames?after=' + st.lastFrame), get('/api/events?after=' + st.lastEvent)]);
      showStatus(s);
      f.frames.forEach(addFrame);
      e.events.forEach(addEvent);
    } catch (err) {
      if (/token/.test(err.message)) notice(err.message);
    }
  }
  function startPolling() {
    if (st.polling) return;
    st.polling = setInterval(poll, 2000);
    poll();
  }
  function stopPolling() {
    clearInterval(st.polling);
    st.polling = null;
  }
  function openStream() {
    if (typeof EventSource === 'undefined') { startPolling(); return; }
    const es = new EventSource('/api/stream');
    st.stream = es;
    es.addEventListener('open', () => { contact(); stopPolling(); catchUp(); });
    es.addEventListener('frame', (m) => { contact(); addFrame(JSON.parse(m.data)); });
    es.addEventListener('event', (m) => { contact(); addEvent(JSON.parse(m.data)); });
    es.addEventListener('status', (m) => { contact(); showStatus(JSON.parse(m.data)); });
    es.addEventListener('error', () => {
      // The stream broke (or was refused): poll, and try the stream again later.
      es.close();
      st.stream = null;
      startPolling();
      setTimeout(openStream, 15000);
    });
  }
  async function catchUp() {
    try {
      const [f, e] = await Promise.all([get('/api/frames?after=' + st.lastFrame), get('/api/events?after=' + st.lastEvent)]);
      f.frames.forEach(addFrame);
      e.events.forEach(addEvent);
    } catch (err) { /* the next poll or event tells */ }
  }
  function watch() {
    const quiet = (Date.now() - st.lastContact) / 1000;
    if (!st.lastContact) return;
    if (quiet > 5) {
      live('down', 'station not answering for ' + Math.round(quiet) + ' s');
      notice('The station has not answered since ' + new Date(st.lastContact).toLocaleTimeString() + '. What is shown may be out of date.');
    } else {
      live(st.stream && st.stream.readyState === 1 ? 'ok' : 'poll', st.stream && st.stream.readyState === 1 ? 'live' : 'polling');
      if (!$('notice').dataset.keep) notice('');
    }
  }

  async function start() {
    if (typeof Dygraph === 'undefined') {
      $('notice').dataset.keep = '1';
      notice('The chart library (Debian package libjs-dygraphs) is not installed on the station: no charts.');
    }
    try {
      showStatus(await get('/api/status'));
      const [f, e] = await Promise.all([get('/api/frames?after=0'), get('/api/events?after=0')]);
      f.frames.forEach(addFrame);
      e.events.forEach(addEvent);
      loadCaptures();
    } catch (err) {
      live('down', 'no answer');
      notice(err.message);
    }
    openStream();
    setInterval(watch, 1000);
    setInterval(loadCaptures, 30000);
    setInterval(loadPasses, 60000);
    setInterval(() => { if (st.valuesSeen) loadTelemetry(); }, 30000);
  }
  start();
})();
