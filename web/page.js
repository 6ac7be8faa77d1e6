// The page of trc export --format html: unpacks the session's data, which
// trc writes deflated in base64, starts the player on it, builds the rows of
// the tables as they scroll into sight, and searches the screen's lines.
// Recorded text only ever reaches the page as text nodes.
(function () {
  'use strict';
  var BASE_FONT = 15;  // the player's own size, in px
  var LEAST_FONT = 10;  // smaller text is not read: the player scrolls instead
  var ROW_HEIGHT = 20;  // of a table's row, in px (page.css)
  var MOST_HITS = 500;
  var STAGE_SHARE = 0.7;  // of the window's height, that the held stage takes
  var LEAST_ROOM = 120;  // px the player keeps in the lowest window

  function byId(id) { return document.getElementById(id); }

  // The text of a data element, unpacked.
  function unpack(id) {
    var element = byId(id);
    var packed = atob(element.textContent.replace(/\s+/g, ''));
    var bytes = new Uint8Array(packed.length);
    for (var i = 0; i < packed.length; i++) bytes[i] = packed.charCodeAt(i);
    var stream = new Blob([bytes]).stream();
    if (element.getAttribute('data-packing') === 'deflate') {
      stream = stream.pipeThrough(new DecompressionStream('deflate'));
    }
    return new Response(stream).text();
  }

  function clock(seconds) {
    seconds = Math.floor(seconds);
    var s = seconds % 60;
    return Math.floor(seconds / 60) + ':' + (s < 10 ? '0' : '') + s;
  }

  var records = byId('records');
  var start = records.getAttribute('data-start');
  // The clock time of a moment, on the header's clock (UTC+8).
  function wallClock(seconds) {
    if (start === '') return '';
    var date = new Date((Number(start) + seconds + 8 * 3600) * 1000);
    return date.toISOString().slice(11, 19);
  }

  // The player, on the unpacked cast.
  var stage = byId('stage');
  var frame = byId('player-frame');
  var player = AsciinemaPlayer.create({ data: function () { return unpack('cast'); } },
      byId('player'), { fit: false, preload: true, controls: 'auto' });
  window.trcPlayer = player;
  var wrapper = byId('player').querySelector('.ap-wrapper');
  if (wrapper) {
    wrapper.setAttribute('tabindex', '0');
    wrapper.setAttribute('aria-label', 'session player');
  }

  // A wide or tall terminal is scaled down to the page's width and to the
  // room the held stage has (with the search and its hits, STAGE_SHARE of
  // the window's height), but its text never below LEAST_FONT: then the
  // frame scrolls, sideways or down, and the stage still fits the window.
  function fit() {
    var view = byId('player').querySelector('.ap-player');
    if (!view) return;
    var font = parseFloat(getComputedStyle(view).fontSize) || BASE_FONT;
    var perPixel = view.offsetWidth / font;
    var perPixelDown = view.offsetHeight / font;
    // What the stage holds besides the player: search, hits, a scroll bar.
    var besides = stage.offsetHeight - frame.clientHeight;
    var room = Math.max(LEAST_ROOM, window.innerHeight * STAGE_SHARE - besides);
    if (perPixel > 0 && perPixelDown > 0) {
      var wanted = Math.min(Math.floor(frame.clientWidth / perPixel * 4) / 4,
                            Math.floor(room / perPixelDown * 4) / 4);
      wanted = Math.max(LEAST_FONT, Math.min(BASE_FONT, wanted));
      if (Math.abs(wanted - font) >= 0.25) view.style.fontSize = wanted + 'px';
    }
    frame.style.maxHeight = Math.floor(room + frame.offsetHeight - frame.clientHeight) + 'px';
    // Only a window too low for even that does not hold the stage.
    stage.classList.toggle('tall', stage.offsetHeight > window.innerHeight * 0.9);
    // What is scrolled into view comes out below the held player.
    document.documentElement.style.scrollPaddingTop =
        stage.classList.contains('tall') ? '' : stage.offsetHeight + 'px';
    sizeBoxes();
  }
  if (window.ResizeObserver) {
    var watched = new ResizeObserver(function () { requestAnimationFrame(fit); });
    watched.observe(frame);
    new MutationObserver(function () {
      var view = byId('player').querySelector('.ap-player');
      if (view && !view.trcWatched) { view.trcWatched = true; watched.observe(view); }
    }).observe(byId('player'), { childList: true, subtree: true });
  }
  window.addEventListener('resize', fit);

  // Moves the player to a moment and into view; the address keeps it.
  function moveTo(seconds, keepAddress) {
    player.seek(seconds);
    if (!keepAddress) setAddress({ t: String(seconds) });
    var box = stage.getBoundingClientRect();
    if (box.top < 0 || box.bottom > window.innerHeight) {
      stage.scrollIntoView({ block: 'start' });
    }
  }

  // The usual keys reach the player from anywhere on the page but a field.
  document.addEventListener('keydown', function (event) {
    if (!wrapper || wrapper.contains(event.target)) return;
    var target = event.target;
    if (target && (target.isContentEditable ||
        /^(INPUT|TEXTAREA|SELECT|BUTTON)$/.test(target.tagName))) return;
    if (event.altKey || event.ctrlKey || event.metaKey) return;
    if ([' ', 'ArrowLeft', 'ArrowRight', '.', ','].indexOf(event.key) < 0) return;
    event.preventDefault();
    wrapper.dispatchEvent(new KeyboardEvent('keydown', {
      key: event.key, code: event.code, shiftKey: event.shiftKey, bubbles: true,
    }));
  });

  // The tables: each row made only when it scrolls into its box.
  var tables = [];
  function sizeBoxes() {
    var stageHeight = stage.classList.contains('tall') ? 0 : stage.offsetHeight;
    var room = Math.max(8 * ROW_HEIGHT, window.innerHeight - stageHeight - 90);
    tables.forEach(function (table) {
      table.box.style.height = Math.min(room, table.count * ROW_HEIGHT + 2) + 'px';
      table.draw();
    });
  }

  function cell(row, text, className) {
    var span = document.createElement('span');
    if (className) span.className = className;
    span.textContent = text;
    if (text.length > 12) span.title = text;
    row.appendChild(span);
    return span;
  }

  // A row of the data: number, offset, seconds, length, the head's
  // minute:second, damage, kind (R a screen line, S typed, - none, H sent
  // data hidden) and text.
  function makeRow(line) {
    var f = line.split('\t');
    var row = document.createElement('div');
    row.className = f[5] ? 'row damaged' : 'row';
    cell(row, f[0]);
    cell(row, f[1]);
    var at = Number(f[2]) + 0.5;  // the screen once the second's records are in
    var time = document.createElement('span');
    var link = document.createElement('a');
    link.href = '#t=' + at;
    link.setAttribute('data-time', String(at));
    link.textContent = clock(Number(f[2]));
    time.appendChild(link);
    row.appendChild(time);
    cell(row, wallClock(Number(f[2])) || f[4] || '-');
    cell(row, f[3]);
    var text = f.slice(7).join('\t');
    if (f[6] === 'S') {
      cell(row, text, 'sent');
    } else if (f[6] === 'H') {
      cell(row, '(typed: export with --input to show)', 'sent');
    } else {
      cell(row, text);
    }
    cell(row, f[5] ? '\u26a0 ' + f[5] : '');
    return row;
  }

  function Table(section) {
    var self = this;
    this.count = Number(section.getAttribute('data-rows'));
    this.box = section.querySelector('.box');
    this.sizer = section.querySelector('.sizer');
    this.window = section.querySelector('.window');
    this.lines = null;
    this.drawn = [-1, -1];
    // Past the browser's tallest box the rows are spread over what fits.
    this.height = Math.min(this.count * ROW_HEIGHT, 8000000);
    this.sizer.style.height = this.height + 'px';
    var direct = this.count * ROW_HEIGHT <= this.height;
    this.draw = function () {
      if (!self.lines || self.count === 0) return;
      var top = self.box.scrollTop;
      var seen = Math.ceil(self.box.clientHeight / ROW_HEIGHT) + 1;
      var scrollable = self.height - self.box.clientHeight;
      var firstSeen = direct ? Math.floor(top / ROW_HEIGHT) : scrollable <= 0 ? 0 :
          Math.round(top / scrollable * Math.max(0, self.count - seen + 1));
      firstSeen = Math.max(0, Math.min(firstSeen, self.count - 1));
      var lead = Math.min(5, firstSeen);
      var first = firstSeen - lead;
      var last = Math.min(self.count, firstSeen + seen + 5);
      if (first === self.drawn[0] && last === self.drawn[1]) return;
      self.drawn = [first, last];
      var rows = document.createDocumentFragment();
      for (var i = first; i < last; i++) rows.appendChild(makeRow(self.lines[i]));
      self.window.replaceChildren(rows);
      self.window.style.top = (direct ? first * ROW_HEIGHT :
          Math.max(0, top - lead * ROW_HEIGHT)) + 'px';
    };
    this.box.addEventListener('scroll', function () { requestAnimationFrame(self.draw); },
        { passive: true });
    this.box.addEventListener('click', function (event) {
      var link = event.target.closest('a[data-time]');
      if (!link) return;
      event.preventDefault();
      moveTo(Number(link.getAttribute('data-time')));
    });
    this.load = function () {
      return unpack(section.getAttribute('data-source')).then(function (text) {
        self.lines = text.split('\n');
        if (self.lines[self.lines.length - 1] === '') self.lines.pop();
        self.draw();
      });
    };
  }
  document.querySelectorAll('#records section.records').forEach(function (section) {
    tables.push(new Table(section));
  });

  // The search over the screen's lines: when each stood whole, when it
  // went, its record, its kind (R on the screen, S typed), its text and,
  // for a line that grew, when each part first stood ("LENGTH:SECONDS,...",
  // LENGTH in bytes of UTF-8). Text and query are compared in NFC.
  var lines = null;
  function screenLines() {
    if (!lines) {
      lines = unpack('lines').then(function (text) {
        var all = text.split('\n');
        if (all[all.length - 1] === '') all.pop();
        return all;
      });
    }
    return lines;
  }
  var encoder = new TextEncoder(), decoder = new TextDecoder();
  // The seconds at which text (as recorded, its NFC in composed) first
  // held its first end characters of composed: the first step that long,
  // a step's part counting only as far as it agrees with the whole.
  function momentOf(text, composed, steps, end, shown) {
    if (!steps) return shown;
    var bytes = encoder.encode(text), parts = steps.split(','), at = shown;
    for (var i = 0; i < parts.length; i++) {
      var step = parts[i].split(':');
      var part = decoder.decode(bytes.subarray(0, Number(step[0])))
          .normalize('NFC');
      var agree = 0;
      while (agree < part.length && part[agree] === composed[agree]) agree++;
      at = Number(step[1]);
      if (agree >= end) break;
    }
    return at;
  }
  var input = byId('q');
  var hits = byId('hits');
  var status = byId('search-status');
  var asked = 0;
  function search(query, moveToFirst) {
    var mine = ++asked;
    if (query === '') {
      hits.replaceChildren();
      status.textContent = '';
      return Promise.resolve();
    }
    return screenLines().then(function (all) {
      if (mine !== asked) return;
      var wanted = query.normalize('NFC').toLowerCase();
      var found = document.createDocumentFragment();
      var count = 0, first = null;
      for (var i = 0; i < all.length; i++) {
        var f = all[i].split('\t');
        var recorded = f[4];
        var text = recorded.normalize('NFC');
        var at = text.toLowerCase().indexOf(wanted);
        if (at < 0) continue;
        if (++count > MOST_HITS) continue;
        var shown = momentOf(recorded, text, f[5], at + wanted.length,
                             Number(f[0]));
        var seconds = shown + 0.5;
        if (first === null) first = seconds;
        var item = document.createElement('li');
        var link = document.createElement('a');
        link.href = '#t=' + seconds;
        link.setAttribute('data-time', String(seconds));
        link.textContent = clock(shown) + (f[3] === 'S' ? ' typed' : '');
        item.appendChild(link);
        item.appendChild(document.createTextNode(' ' + text.slice(0, at)));
        var mark = document.createElement('mark');
        mark.textContent = text.slice(at, at + wanted.length);
        item.appendChild(mark);
        item.appendChild(document.createTextNode(text.slice(at + wanted.length)));
        item.title = 'record ' + f[2];
        found.appendChild(item);
      }
      hits.replaceChildren(found);
      status.textContent = count === 0 ? 'no line holds it' :
          count + (count === 1 ? ' line' : ' lines') +
          (count > MOST_HITS ? ', the first ' + MOST_HITS + ' listed' : '');
      if (moveToFirst && first !== null) moveTo(first, true);
      fit();
    });
  }
  hits.addEventListener('click', function (event) {
    var link = event.target.closest('a[data-time]');
    if (!link) return;
    event.preventDefault();
    moveTo(Number(link.getAttribute('data-time')));
  });
  var typing = 0;
  input.addEventListener('input', function () {
    clearTimeout(typing);
    typing = setTimeout(function () {
      setAddress({ q: input.value });
      search(input.value, false);
    }, 150);
  });
  byId('search').addEventListener('submit', function (event) {
    event.preventDefault();
    setAddress({ q: input.value });
    search(input.value, true);
  });

  // The address: #t=SECONDS, #q=TEXT, or both (#q=TEXT&t=SECONDS).
  function address() {
    return new URLSearchParams(location.hash.replace(/^#/, ''));
  }
  function setAddress(change) {
    var now = address();
    Object.keys(change).forEach(function (name) {
      if (change[name] === '') now.delete(name); else now.set(name, change[name]);
    });
    var hash = now.toString();
    history.replaceState(null, '', hash ? '#' + hash : location.pathname + location.search);
  }
  function openAddress() {
    var now = address();
    var t = now.get('t');
    var q = now.get('q');
    if (q !== null) {
      input.value = q;
      search(q, t === null);
    }
    if (t !== null && isFinite(Number(t))) moveTo(Number(t), true);
  }
  window.addEventListener('hashchange', openAddress);

  Promise.all(tables.map(function (table) { return table.load(); })).then(fit);
  fit();
  openAddress();
})();
