// The page side of the bridge: builds window.external and the proxies of the
// program's objects over the page's web channel. Injected into every frame
// before the page's own scripts run; the program puts the channel script in
// front of it and fills VEXA_CONFIG.
//
// Every member call and property read answers with a Promise; a property
// write is sent in order with the calls. Objects are handles on the program's
// side: a handle is given back when its proxy is collected, and all of a
// page's handles go when it navigates or closes.
(function () {
  'use strict';
  const config = VEXA_CONFIG;
  // The engine delivers the program's messages through window.qt, so it
  // stays; the program itself refuses requests from pages it does not trust.
  const transport = window.qt && window.qt.webChannelTransport;

  function trusted(loc) {
    // Without credentials, as the program compares addresses:
    // "http://host@evil/" is evil's page.
    const href = String(loc.href).replace(/^([a-z][a-z0-9+.-]*:\/\/)[^\/?#]*@/i, '$1');
    const lower = href.toLowerCase();
    for (const prefix of config.trustedPrefixes) {
      if (lower.startsWith(prefix)) return true;
    }
    return false;
  }

  if (window !== window.top) {
    // Frames have no transport of their own. A frame of a trusted page shares
    // its top window's object; a frame of another origin cannot reach it and
    // gets nothing.
    try {
      if (trusted(window.location) && window.top.external && window.top.external.__vexaHandle !== undefined) {
        Object.defineProperty(window, 'external', {value: window.top.external, configurable: true});
      }
    } catch (e) { /* another origin */ }
    return;
  }
  if (!transport) return;
  if (!trusted(window.location)) {
    // Tell the program, which logs the refusal; nothing is exposed.
    new QWebChannel(transport, (channel) => {
      channel.objects.vexaBridge.post({op: 'refused', href: String(window.location.href)});
    });
    return;
  }

  const HANDLE = '__vexaHandle';
  const classes = new Map();   // class key -> {lower-case member name: [name, kind]}
  const waiting = new Map();   // request id -> {resolve, reject}
  const pageValues = new Map(); // id -> a function or object the program holds
  const pageValueIds = new WeakMap();
  let nextPageValue = 1;
  let nextRequest = 1;
  let bridge = null;
  const early = [];            // messages sent before the channel was ready

  // Answers meant for an earlier document of this window are ignored.
  const DOC = Math.random().toString(36).slice(2) + Date.now().toString(36);
  function send(msg) {
    msg.d = DOC;
    if (bridge) bridge.post(msg);
    else early.push(msg);
  }

  function keep(value) {
    let id = pageValueIds.get(value);
    if (id === undefined) {
      id = nextPageValue++;
      pageValueIds.set(value, id);
    }
    pageValues.set(id, value);
    return id;
  }

  function isXmlDocument(v) {
    return typeof Document !== 'undefined' && v instanceof Document && !(v instanceof HTMLDocument);
  }

  function encode(v) {
    if (v === undefined) return {t: 'u'};
    if (v === null) return null;
    switch (typeof v) {
      case 'string':
      case 'boolean':
        return v;
      case 'number':
        return Number.isFinite(v) ? v : {t: 'n', v: String(v)};
      case 'function':
        if (v[HANDLE] !== undefined) return {t: 'o', h: v[HANDLE]};
        return {t: 'f', id: keep(v)};
      case 'object':
        if (v[HANDLE] !== undefined) return {t: 'o', h: v[HANDLE]};
        if (isXmlDocument(v)) return {t: 'x', xml: new XMLSerializer().serializeToString(v)};
        if (v instanceof Date) return {t: 'n', v: String(v.getTime())};
        return {t: 'p', id: keep(v)};
      default:
        return String(v);
    }
  }

  // Values given by value (the arguments of a modal dialog): plain data is
  // copied, program objects stay handles.
  function encodeByValue(v) {
    if (v !== null && typeof v === 'object' && v[HANDLE] === undefined && !isXmlDocument(v)) {
      try { return {t: 'j', v: JSON.parse(JSON.stringify(v))}; } catch (e) { /* cyclic: keep it */ }
    }
    return encode(v);
  }

  function parseXml(text) {
    const doc = new DOMParser().parseFromString(text, 'text/xml');
    // Scripts written for the platform's documents read their text as .xml.
    Object.defineProperty(doc, 'xml', {
      get() { return new XMLSerializer().serializeToString(this); },
      configurable: true,
    });
    return doc;
  }

  function decode(v) {
    if (v === null || typeof v !== 'object') return v;
    switch (v.t) {
      case 'u': return undefined;
      case 'n': return Number(v.v);
      case 'o': return proxyOf(v);
      case 'f':
      case 'p': return pageValues.get(v.id);
      case 'x': return parseXml(v.xml);
      case 'j': return v.v;
      default: return undefined;
    }
  }

  function request(msg) {
    msg.id = nextRequest++;
    return new Promise((resolve, reject) => {
      waiting.set(msg.id, {resolve, reject});
      send(msg);
    });
  }

  function failure(text, code) {
    const e = new Error(text);
    e.description = text;
    e.number = code | 0;
    return e;
  }

  const collected = typeof FinalizationRegistry === 'function'
      ? new FinalizationRegistry((h) => send({op: 'release', h}))
      : null;

  function proxyOf(v) {
    if (v.m) classes.set(v.c, v.m);
    const members = classes.get(v.c) || {};
    const h = v.h;
    const target = {};
    const proxy = new Proxy(target, {
      get(t, name) {
        if (name === HANDLE) return h;
        if (typeof name !== 'string') return undefined;
        const member = members[name.toLowerCase()];
        if (!member) return undefined;   // also keeps await from taking it for a thenable
        if (member[1] === 'm') {
          return (...args) => request({op: 'call', h, name: member[0], args: args.map(encode)});
        }
        return request({op: 'get', h, name: member[0]});
      },
      set(t, name, value) {
        const member = typeof name === 'string' ? members[name.toLowerCase()] : undefined;
        if (!member || member[1] === 'r' || member[1] === 'm') throw failure('Неизвестное имя.', 0x80020006);
        request({op: 'put', h, name: member[0], args: [encode(value)]}).catch((e) => {
          console.error('vexa: ' + member[0] + ': ' + e.message);
          throw e;
        });
        return true;
      },
      has(t, name) { return typeof name === 'string' && (name === HANDLE || !!members[name.toLowerCase()]); },
      ownKeys() { return Object.values(members).map((m) => m[0]); },
      getOwnPropertyDescriptor(t, name) {
        const member = typeof name === 'string' ? members[name.toLowerCase()] : undefined;
        return member ? {configurable: true, enumerable: true, value: undefined} : undefined;
      },
    });
    if (collected && h !== 0) collected.register(proxy, h);
    return proxy;
  }

  function onMessage(m) {
    if (config.trace) console.log('vexa< ' + JSON.stringify(m));
    if (m.d !== DOC) return;
    switch (m.op) {
      case 'result': {
        const w = waiting.get(m.id);
        if (!w) return;
        waiting.delete(m.id);
        if (m.ok) w.resolve(decode(m.value));
        else w.reject(failure(m.error, m.code));
        return;
      }
      case 'invoke': {
        // The program calls a function it was given and waits for the answer.
        const f = pageValues.get(m.fn);
        Promise.resolve()
          .then(() => {
            if (typeof f !== 'function') throw new Error('Объект не является функцией');
            return f.apply(null, (m.args || []).map(decode));
          })
          .then((r) => send({op: 'return', id: m.id, ok: true, value: encode(r)}),
                (e) => send({op: 'return', id: m.id, ok: false,
                             error: String(e && e.message !== undefined ? e.message : e)}));
        return;
      }
      case 'forget':
        pageValues.delete(m.fn);
        return;
      case 'rejectAll':
        for (const [, w] of waiting) w.reject(failure(m.error, m.code));
        waiting.clear();
        return;
      default:
        return;
    }
  }

  const external = proxyOf({h: 0, c: config.externalClass, m: config.externalMembers});
  Object.defineProperty(window, 'external', {value: external, configurable: true, writable: true});

  // Window operations that the engine only allows for windows a script
  // opened go to the program, which applies them to the window as the
  // platform's browser did.
  const windowOp = (name) => (...args) => send({op: 'window', name, args: args.map(encode)});
  window.moveTo = windowOp('moveTo');
  window.moveBy = windowOp('moveBy');
  window.resizeTo = windowOp('resizeTo');
  window.resizeBy = windowOp('resizeBy');
  window.close = windowOp('close');
  const showModalDialog = function (url, args, features) {
    return request({op: 'call', h: 0, name: 'showModalDialog',
                    args: [encode(url), encodeByValue(args), encode(features === undefined ? '' : features)]});
  };
  window.showModalDialog = showModalDialog;
  Object.defineProperty(window, '__vexaShowModalDialog', {value: showModalDialog});
  // The program reads what the page answers through this, without the page's
  // scripts having to know (context menus wait for the items they add).
  Object.defineProperty(window, '__vexaFlush', {
    value: (tag) => send({op: 'flush', tag: String(tag)}),
  });
  // Values the program hands a page outside a call (a dialog's arguments).
  Object.defineProperty(window, '__vexaDecode', {value: decode});

  const channelObject = new QWebChannel(transport, (channel) => {
    bridge = channel.objects.vexaBridge;
    bridge.message.connect(onMessage);
    for (const m of early) bridge.post(m);
    early.length = 0;
  });
  if (config.trace) {
    const deliver = transport.onmessage;
    transport.onmessage = (m) => { console.log('vexa raw< ' + String(m.data).slice(0, 120)); deliver(m); };
  }
  void channelObject;
})();
