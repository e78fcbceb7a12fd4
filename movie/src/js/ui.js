// The page: requirement inputs, the stepper, the model code bar, the summary and
// the print sheet. All decisions come from the session and the catalog engine;
// this module only shows them and passes the user's actions on.
(function (root) {
    'use strict';
    const BX = root.BX;
    const I = BX.i18n;
    const C = BX.catalog;
    const M = BX.messages;
    const COMPARE_PAGE = 10;

    // h('div', { class: 'x', onclick: fn }, child, ...) describes an element: plain data,
    // made into an element only where the page has none to keep (dom). The page is described
    // afresh on each change, and creating an element costs the web engine far more than
    // describing it. Children are descriptions or text, and lists of them at any depth;
    // nothing for null, undefined and false. `value` of an input or a text area is set on
    // the description after it is made.
    function h(tag, attrs, ...children) {
        return describe(null, tag, attrs, children);
    }
    function describe(ns, tag, attrs, children) {
        const node = { tag, ns, attrs: {}, on: null, key: null, children: [], value: undefined };
        for (const k in attrs) {
            const v = attrs[k];
            if (v === undefined || v === null || v === false) continue;
            if (k.startsWith('on')) (node.on || (node.on = {}))[k.slice(2)] = v;
            else node.attrs[k] = v === true ? '' : String(v);
        }
        const a = node.attrs;
        node.key = a.id || a['data-focus'] || a['data-key'] || null;
        flatten(node.children, children);
        return node;
    }
    // (Walked by hand: the engine's Array.flat is many times slower.)
    function flatten(out, c) {
        if (c === undefined || c === null || c === false) return;
        if (Array.isArray(c)) {
            for (let i = 0; i < c.length; i++) flatten(out, c[i]);
            return;
        }
        out.push(typeof c === 'object' ? c : String(c));
    }

    // The element (or text) a description stands for, made anew.
    function dom(doc, node) {
        if (typeof node === 'string') return doc.createTextNode(node);
        const el = node.ns ? doc.createElementNS(node.ns, node.tag) : doc.createElement(node.tag);
        for (const k in node.attrs) el.setAttribute(k, node.attrs[k]);
        if (node.on) for (const type in node.on) listen(el, type, node.on[type]);
        if (node.value !== undefined) el.value = node.value;
        for (const c of node.children) el.appendChild(dom(doc, c));
        return el;
    }

    // Handlers are held by their elements and called from one listener per event type on
    // the document, from the target outwards: an update in place hands a kept element its
    // new handler, and describing an element costs no listener of the engine's (which costs
    // more than the element itself). The listener captures, so that events that do not
    // bubble reach their handlers too. A handler gets the event and its element.
    function listen(el, type, fn) {
        if (!el.bxOn) el.bxOn = {};
        el.bxOn[type] = fn;
        const doc = el.ownerDocument;
        if (!doc.bxTypes) doc.bxTypes = new Set();
        if (!doc.bxTypes.has(type)) {
            doc.bxTypes.add(type);
            doc.addEventListener(type, dispatch, true);
        }
    }
    function dispatch(ev) {
        for (let n = ev.target; n && n !== ev.currentTarget; n = n.parentNode) {
            const f = n.bxOn && n.bxOn[ev.type];
            if (f) {
                f(ev, n);
                if (ev.cancelBubble) return;
            }
        }
    }

    // ---- update in place -------------------------------------------------------
    // The description is laid over what is shown: an element with the same tag and key
    // (id, data-focus or data-key) is kept and only its differences are written, so the
    // focus, a pressed mouse button and a screen reader's place survive; unkeyed children
    // match in order.
    function keyOf(n) {
        return n.nodeType === 1
            ? n.getAttribute('id') || n.getAttribute('data-focus') || n.getAttribute('data-key')
            : null;
    }
    function fits(old, node) {
        if (typeof node === 'string') return old.nodeType === 3;
        return old.nodeType === 1 && old.localName === node.tag && keyOf(old) === node.key;
    }
    function patchNode(old, node) {
        if (typeof node === 'string') {
            if (old.nodeValue !== node) old.nodeValue = node;
            return;
        }
        const attrs = node.attrs;
        let count = 0;
        for (const k in attrs) {
            count++;
            if (old.getAttribute(k) !== attrs[k]) old.setAttribute(k, attrs[k]);
        }
        // Every described attribute is there now: any more are to go.
        if (old.attributes.length !== count)
            for (const a of Array.from(old.attributes))
                if (!Object.prototype.hasOwnProperty.call(attrs, a.name))
                    old.removeAttribute(a.name);
        const on = node.on || {};
        if (old.bxOn) for (const type in old.bxOn) if (!(type in on)) old.bxOn[type] = null;
        for (const type in on) listen(old, type, on[type]);
        // What the user is typing stays; a field left alone shows the new value.
        if (old.localName === 'textarea' || old.localName === 'input') {
            const value = node.value === undefined ? '' : node.value;
            if (old.ownerDocument.activeElement !== old && old.value !== value) old.value = value;
        }
        patchChildren(old, node.children);
    }
    function patchChildren(parent, fresh) {
        const doc = parent.ownerDocument;
        const old = Array.from(parent.childNodes);
        const byKey = new Map();
        const loose = [];
        for (const n of old) {
            const k = keyOf(n);
            if (k) byKey.set(k, n);
            else loose.push(n);
        }
        let cursor = 0;
        const match = fresh.map((f) => {
            const k = typeof f === 'string' ? null : f.key;
            if (k) {
                const o = byKey.get(k);
                if (o && fits(o, f)) {
                    byKey.delete(k);
                    return o;
                }
                return null;
            }
            if (cursor < loose.length && fits(loose[cursor], f)) return loose[cursor++];
            return null;
        });
        // Remove first, so that a kept element never has to move past a leaving one
        // (moving a focused element takes its focus away).
        const kept = new Set(match.filter(Boolean));
        for (const n of old) if (!kept.has(n)) parent.removeChild(n);
        let ref = parent.firstChild;
        fresh.forEach((f, i) => {
            const o = match[i];
            if (o) {
                patchNode(o, f);
                if (o === ref) ref = ref.nextSibling;
                else parent.insertBefore(o, ref);
            } else {
                parent.insertBefore(dom(doc, f), ref);
            }
        });
    }

    // The options and the requirement chips follow the radio group pattern: Arrow keys,
    // Home and End move the focus and check the radio they land on (one that is not
    // available only takes the focus); Enter and Space check it too and go on. Returns
    // true when the key was used.
    function radioKeys(ev, current, check) {
        const group = current.closest('[role="radiogroup"]');
        const radios = group ? Array.from(group.querySelectorAll('[role="radio"]')) : [current];
        const i = radios.indexOf(current);
        let to = -1;
        if (ev.key === 'ArrowDown' || ev.key === 'ArrowRight') to = (i + 1) % radios.length;
        else if (ev.key === 'ArrowUp' || ev.key === 'ArrowLeft')
            to = (i - 1 + radios.length) % radios.length;
        else if (ev.key === 'Home') to = 0;
        else if (ev.key === 'End') to = radios.length - 1;
        if (to < 0) return false;
        for (const r of radios) r.tabIndex = -1;
        radios[to].tabIndex = 0;
        radios[to].focus();
        if (radios[to].getAttribute('aria-disabled') !== 'true') check(radios[to]);
        return true;
    }

    // Text is written only when it differs: a replaced text node under the pointer would
    // cost the click that is being made on it.
    function setText(el, text) {
        if (el.textContent !== text) el.textContent = text;
    }

    function today() {
        const d = new Date();
        const two = (n) => String(n).padStart(2, '0');
        return d.getFullYear() + '-' + two(d.getMonth() + 1) + '-' + two(d.getDate());
    }

    // The same for SVG elements. Their namespace comes from the HTML parser, which
    // puts an <svg> into it, so the page names no address.
    let svgNamespace = null;
    function svg(tag, attrs, ...children) {
        if (!svgNamespace) {
            const probe = document.createElement('div');
            probe.innerHTML = '<svg></svg>';
            svgNamespace = probe.firstChild.namespaceURI;
        }
        return describe(svgNamespace, tag, attrs, children);
    }

    // Round steps for an axis up to `max`: 1, 2 or 5 times a power of ten.
    function ticks(max) {
        const raw = max / 5;
        const p = Math.pow(10, Math.floor(Math.log10(raw)));
        const stepSize = [1, 2, 5, 10].map((f) => f * p).find((v) => v >= raw);
        const out = [0];
        while (out[out.length - 1] < max - 1e-9)
            out.push(Math.round(out.length * stepSize * 1e6) / 1e6);
        return out;
    }

    function create(doc, cat, session, options) {
        // The page's parts by id: on the page, or in a copy being warmed up (below).
        let within = null;
        const $ = (id) =>
            within ? within.querySelector('[id="' + id + '"]') : doc.getElementById(id);
        const state = {
            lang: options.lang || 'en',
            view: cat.steps[0].id, // a step id, or 'summary'
            network: options.network === true,
            message: null, // { level, kind, ... } (see messages.js)
            reqErrors: {}, // requirement id -> { text, typed }
            fileName: '', // the document's file name, when the host tells it
            compare: false, // the candidates' comparison shown in the summary
            comparePage: 0, // its page, of COMPARE_PAGE candidates each
        };
        const t = (key, vars) => I.text(state.lang, key, vars);
        const L = (obj) => I.local(obj, state.lang);
        const named = (name, value) => t('named', { name, value });
        // Where the focus goes after the next render (a data-focus key), if anywhere.
        let focusNext = null;
        // The selection as last shown, and whether it was complete (null before the
        // first render): what undo and redo say, and when completion is said.
        let shown = null;
        let wasComplete = null;

        // The engine's answers about a selection (the one shown unless told), kept for the
        // few selections last asked about: switching the language, the view or the
        // comparison asks nothing again, and undo and redo come back to answers already had.
        // (The answers are only read.)
        const answers = new Map(); // selection -> Map(question -> answer), oldest first
        function work(question, sel, stepId) {
            switch (question) {
                case 'code':
                    return C.buildCode(cat, sel.choices);
                case 'view':
                    return C.stepView(cat, sel, stepId);
                case 'derived':
                    return C.derivedValues(cat, sel);
                case 'margins':
                    return C.margins(cat, sel);
                case 'parts':
                    return C.partsList(cat, sel.choices);
                case 'candidates':
                    return C.candidates(cat, { choices: sel.choices, reqs: sel.reqs });
                case 'curve':
                    return C.curvePoints(cat, sel, 48);
            }
            throw new Error('no such question: ' + question);
        }
        function asked(question, stepId, sel) {
            const of = sel || session.sel;
            const key = JSON.stringify([of.choices, of.reqs]);
            let known = answers.get(key);
            if (known) answers.delete(key);
            else known = new Map();
            answers.set(key, known);
            if (answers.size > 8) answers.delete(answers.keys().next().value);
            const q = stepId === undefined ? question : question + ' ' + stepId;
            if (!known.has(q)) known.set(q, work(question, of, stepId));
            return known.get(q);
        }

        // ---- work ahead, while the page is idle ------------------------------------
        // Two lists of work, each a generator that does one piece per step: what the next
        // key will most likely need (made anew after every change, the old list dropped),
        // then the warm-up after start-up. One piece runs per task, after the frame, so a
        // key pressed meanwhile waits for one piece at most.
        let ahead = null;
        let warming = null;
        let idleScheduled = false;
        function whenIdle() {
            if (idleScheduled || typeof root.requestAnimationFrame !== 'function') return;
            idleScheduled = true;
            root.requestAnimationFrame(() => root.setTimeout(idleStep, 0));
        }
        function idleStep() {
            idleScheduled = false;
            const gen = ahead || warming;
            if (!gen) return;
            let done = true;
            try {
                done = gen.next().done;
            } finally {
                // Work that failed is dropped, and the rest still runs.
                if (done) {
                    if (gen === ahead) ahead = null;
                    else warming = null;
                }
                idleScheduled = true;
                root.setTimeout(idleStep, 0);
            }
        }

        // The questions a view asks.
        function questionsOf(view) {
            return view === 'summary'
                ? ['code', 'margins', 'curve', 'derived', 'parts']
                : ['code', 'view'];
        }
        function* askAll(view, sel) {
            for (const q of questionsOf(view)) {
                asked(q, q === 'view' ? view : undefined, sel);
                yield;
            }
        }
        // The view choosing an option leads to: the next step still open, else the summary
        // once every step is chosen.
        function viewAfterChoosing(stepId, sel) {
            const step = cat.stepById.get(stepId);
            const next = cat.steps
                .slice(step.index + 1)
                .find((s) => sel.choices[s.id] === undefined);
            if (next) return next.id;
            return cat.steps.every((s) => sel.choices[s.id] !== undefined) ? 'summary' : stepId;
        }
        // The option Enter would choose: the focused one, else the step's Tab stop.
        function optionAhead() {
            if (state.view === 'summary') return null;
            const a = doc.activeElement;
            const el =
                a && a.classList && a.classList.contains('opt-radio')
                    ? a
                    : $('content-body').querySelector('.opt-radio[tabindex="0"]');
            if (!el || el.getAttribute('aria-disabled') === 'true') return null;
            return { step: state.view, id: el.getAttribute('data-option') };
        }

        // What the next key most likely needs, after every change: the view that choosing
        // the focused option shows, then what an undo or a redo shows, then the comparison.
        function* lookAhead(option) {
            if (option) {
                const would = session.wouldChoose(option.step, option.id);
                yield;
                if (would.ok) yield* askAll(viewAfterChoosing(option.step, would.sel), would.sel);
            }
            for (const sel of [session.undoTarget, session.redoTarget])
                if (sel) yield* askAll(state.view, sel);
            if (state.view === 'summary' && cat.sizing && cat.sizing.compare.length)
                asked('candidates');
        }
        function prepareNext() {
            ahead = lookAhead(optionAhead());
            whenIdle();
        }
        // A key moved the focus to another option: what it would choose comes first.
        doc.addEventListener('focusin', (ev) => {
            const el = ev.target;
            if (el && el.classList && el.classList.contains('opt-radio')) prepareNext();
        });

        // The first time the web engine lays out Japanese text, the summary's tables or its
        // curve, it loads fonts and readies code: a first press would wait for that, some
        // 100 ms. After start-up each is laid out once, off screen and hidden from screen
        // readers, and thrown away in the same task; in pieces of a few dozen elements (each
        // inside copies of the elements around it, so that the same rules reach it), so
        // that a key pressed meanwhile waits little.
        function* layOut(lang, build) {
            const saved = state.lang;
            state.lang = lang;
            let nodes;
            try {
                nodes = build();
            } finally {
                state.lang = saved;
            }
            yield;
            const pieces = [];
            for (const n of nodes) split(n, [], pieces);
            for (const piece of pieces) {
                const box = doc.createElement('div');
                box.className = 'content-body warm-up';
                box.setAttribute('aria-hidden', 'true');
                box.lang = lang;
                box.appendChild(dom(doc, piece));
                $('app').appendChild(box);
                void box.offsetHeight;
                box.remove();
                yield;
            }
        }
        const PIECE = 40;
        function size(node) {
            if (typeof node === 'string') return 0;
            let n = 1;
            for (const c of node.children) n += size(c);
            return n;
        }
        function split(node, around, out) {
            const whole = (n) => around.reduceRight((inner, a) => ({ ...a, children: [inner] }), n);
            if (
                typeof node === 'string' ||
                (node.tag !== 'div' && node.tag !== 'section') ||
                size(node) <= PIECE
            ) {
                out.push(whole(node));
                return;
            }
            for (const c of node.children) split(c, around.concat([node]), out);
        }
        // The same for a copy of a part of the page (less the parts `without`), filled by its
        // own render in `lang`.
        function* layOutCopy(selector, lang, fill, without) {
            const original = doc.querySelector(selector);
            if (!original) return;
            const box = doc.createElement('div');
            box.className = 'warm-up';
            box.setAttribute('aria-hidden', 'true');
            box.lang = lang;
            const copy = original.cloneNode(true);
            for (const id of without || []) copy.querySelector('[id="' + id + '"]').remove();
            box.appendChild(copy);
            $('app').appendChild(box);
            const saved = state.lang;
            within = box;
            state.lang = lang;
            try {
                fill();
            } finally {
                within = null;
                state.lang = saved;
            }
            void box.offsetHeight;
            box.remove();
            yield;
        }
        function* warmUp() {
            const other = state.lang === 'ja' ? 'en' : 'ja';
            // A word first: loading the other language's fonts is a piece of its own.
            yield* layOut(other, () => [h('p', {}, t('summary'))]);
            yield* layOut(other, () => [stepNodes(cat.stepById.get(state.view) || cat.steps[0])]);
            yield* layOutCopy('.bar', other, renderHeader);
            yield* layOutCopy('.codebar', other, renderCode);
            yield* layOutCopy('.side', other, renderRequirements, ['steps-title', 'steps']);
            yield* layOutCopy('.side', other, renderStepList, ['reqs-title', 'reqs']);
            yield* askAll('summary');
            yield* layOut(state.lang, summaryNodes);
            yield* layOut(other, summaryNodes);
        }

        function showMessage(msg) {
            state.message = msg;
            renderMessage();
        }

        // ---- header ---------------------------------------------------------
        function renderHeader() {
            const title = L(cat.title);
            setText($('title'), title);
            if (!within) doc.title = title;
            setText($('catalog-version'), t('catalogVersion', { version: cat.version }));
            const lang = $('btn-lang');
            // The button's name is in the other language, its tool tip in the page's.
            patchChildren(lang, [
                h('span', { lang: state.lang === 'ja' ? 'en' : 'ja' }, t('language')),
            ]);
            lang.title = t('languageTip');
            setText($('btn-undo'), t('undo'));
            $('btn-undo').title = t('undoTip');
            $('btn-undo').disabled = !session.canUndo;
            setText($('btn-redo'), t('redo'));
            $('btn-redo').title = t('redoTip');
            $('btn-redo').disabled = !session.canRedo;
            setText($('btn-reset'), t('reset'));
            $('btn-reset').disabled = session.isEmpty();
            setText($('btn-print'), t('print'));
            setText($('skip'), t('skip'));
            const links = state.network
                ? cat.documents.filter((d) => /^https:\/\//.test(d.url))
                : [];
            patchChildren(
                $('docs'),
                links.map((d) =>
                    h(
                        'a',
                        {
                            href: d.url,
                            target: '_blank',
                            rel: 'noopener noreferrer',
                            class: 'doc-link',
                            title: d.url,
                        },
                        L(d.label),
                    ),
                ),
            );
        }

        // ---- code bar -------------------------------------------------------
        function renderCode() {
            const code = asked('code');
            setText($('code-label'), t('modelCode'));
            const parts = [h('span', { class: 'seg prefix' }, cat.prefix)];
            for (const seg of code.segments) {
                if (seg.join) parts.push(h('span', { class: 'sep' }, seg.join));
                const label = I.stepLabel(cat, seg.stepId, state.lang);
                parts.push(
                    h(
                        'button',
                        {
                            type: 'button',
                            class:
                                'seg' +
                                (seg.open ? ' open' : '') +
                                (state.view === seg.stepId ? ' current' : ''),
                            title: label,
                            // The step list offers the same with the keyboard: no extra Tab stops here.
                            tabindex: '-1',
                            'aria-label': named(label, seg.open ? t('notSetName') : seg.text),
                            onclick: () => go(seg.stepId),
                        },
                        seg.text,
                    ),
                );
            }
            patchChildren($('code-display'), parts);
            const copy = $('btn-copy');
            setText(copy, t('copyCode'));
            copy.disabled = !code.complete;
            $('code-input').placeholder = t('codePlaceholder');
            $('code-input').setAttribute('aria-label', t('codeInputName'));
            setText($('btn-decode'), t('decode'));
            const check = $('btn-check');
            setText(check, t('checkCode'));
            check.title = t('checkCodeTip');
        }

        // The code's faults; when only requirements stand in its way, the message
        // offers to apply it with those cleared.
        function codeErrors(decoded, typed) {
            showMessage({
                level: 'error',
                kind: 'codeErrors',
                errors: decoded.errors,
                clearable: decoded.clearable || [],
                typed,
            });
        }

        function decode() {
            const input = $('code-input');
            const result = session.applyCode(input.value);
            if (!result.ok) {
                codeErrors(result.decoded, input.value);
                return;
            }
            input.value = '';
            state.view = 'summary';
            focusNext = 'content-title';
            render();
        }

        function applyClearing(typed) {
            if (!session.applyCodeClearing(typed).ok) return;
            $('code-input').value = '';
            state.reqErrors = {};
            state.view = 'summary';
            focusNext = 'content-title';
            render();
        }

        // "Check this model against my requirements": the margins of a pasted code,
        // nothing applied.
        function checkCode() {
            const input = $('code-input');
            const res = session.checkCode(input.value);
            if (res.decoded.errors.length) codeErrors(res.decoded, input.value);
            else if (!res.complete) showMessage({ level: 'info', kind: 'checkOpen' });
            else
                showMessage({
                    level: res.margins.some((m) => m.warn) ? 'warn' : 'info',
                    kind: 'check',
                    code: res.decoded.text,
                    margins: res.margins,
                });
        }

        function copyCode() {
            const code = asked('code');
            if (!code.complete) return;
            const done = () => showMessage({ level: 'info', kind: 'copied', code: code.text });
            const failed = () => showMessage({ level: 'error', kind: 'copyFailed' });
            // The page may have no clipboard interface (a file: page is not always a
            // secure context); copying a selection works everywhere.
            const fallback = () => {
                const input = $('code-input');
                const active = doc.activeElement;
                const before = input.value;
                input.value = code.text;
                input.select();
                let ok = false;
                try {
                    ok = doc.execCommand('copy');
                } catch (e) {
                    ok = false;
                }
                input.value = before;
                if (active && active.focus) active.focus();
                (ok ? done : failed)();
            };
            const clip = root.navigator && root.navigator.clipboard;
            if (clip && typeof clip.writeText === 'function')
                clip.writeText(code.text).then(done, fallback);
            else fallback();
        }

        // ---- requirements ---------------------------------------------------
        function buildRequirements() {
            const box = $('reqs');
            box.replaceChildren();
            for (const req of cat.requirements) {
                const id = 'req-' + req.id;
                let control;
                if (req.kind === 'number') {
                    control = h('input', {
                        id,
                        type: 'text',
                        inputmode: 'decimal',
                        autocomplete: 'off',
                        class: 'req-input',
                        'aria-describedby': id + '-unit ' + id + '-error',
                        // Leaving the field repeats no error that already stands for it.
                        onchange: (ev) => applyRequirement(req.id, ev.target.value, true),
                        onkeydown: (ev) => {
                            // Enter applies the value and leaves the focus where it is.
                            if (ev.key === 'Enter') {
                                ev.preventDefault();
                                commitRequirement(ev.target);
                            }
                        },
                    });
                } else {
                    control = h('div', {
                        id,
                        class: 'req-choice',
                        role: 'radiogroup',
                        'aria-labelledby': id + '-label',
                    });
                }
                box.appendChild(
                    dom(
                        doc,
                        h(
                            'div',
                            { class: 'req-row', 'data-req': req.id },
                            h(req.kind === 'number' ? 'label' : 'span', {
                                for: req.kind === 'number' ? id : null,
                                class: 'req-label',
                                id: id + '-label',
                            }),
                            control,
                            h('span', { class: 'req-unit', id: id + '-unit' }, req.unit || ''),
                            h('div', { class: 'req-error', id: id + '-error' }),
                        ),
                    ),
                );
            }
        }

        function commitRequirement(input) {
            const id = input.id.slice(4);
            const has = C.reqEntered(session.sel.reqs, id);
            const shown = has ? C.numberText(session.sel.reqs[id]) : '';
            if (input.value.trim() !== shown || state.reqErrors[id])
                applyRequirement(id, input.value);
        }

        function applyRequirement(id, value, quietIfStanding) {
            const result = session.setRequirement(id, value);
            if (result.ok) {
                delete state.reqErrors[id];
                render();
                return;
            }
            const req = cat.reqById.get(id);
            let msg;
            if (result.error.kind === 'range') {
                msg = t('reqRange', {
                    min: I.formatNumber(req.min, state.lang),
                    max: I.formatNumber(req.max, state.lang),
                    unit: req.unit,
                });
            } else if (result.error.kind === 'infeasible') {
                const titles = result.error.reasons
                    .filter((r) => r.rule)
                    .map((r) => L(r.rule.title));
                msg = titles.length
                    ? t('reqInfeasible') + I.list(titles, state.lang)
                    : t('reqInfeasibleNone');
                // The most the other requirements leave room for.
                const others = { ...session.sel.reqs };
                delete others[id];
                const bound = C.requirementBound(cat, others, id, {});
                if (bound)
                    msg += t(bound.kind === 'max' ? 'reqAtMost' : 'reqAtLeast', {
                        value: I.withUnit(bound.value, req.unit, state.lang),
                    });
            } else {
                msg = t('reqNumber');
            }
            const standing = state.reqErrors[id];
            state.reqErrors[id] = { text: msg, typed: value };
            if (!(quietIfStanding && standing && standing.text === msg && standing.typed === value))
                say(named(L(req.label), msg));
            render();
        }

        function renderRequirements() {
            setText($('reqs-title'), t('requirements'));
            for (const req of cat.requirements) {
                const id = 'req-' + req.id;
                const label = $(id + '-label');
                setText(label, L(req.label));
                label.title = L(req.help);
                const err = state.reqErrors[req.id];
                const has = C.reqEntered(session.sel.reqs, req.id);
                const value = has ? session.sel.reqs[req.id] : null;
                if (req.kind === 'number') {
                    const input = $(id);
                    const shown = err ? err.typed : has ? C.numberText(value) : '';
                    if (doc.activeElement !== input || err) input.value = shown;
                    input.classList.toggle('invalid', !!err);
                    input.setAttribute('aria-invalid', err ? 'true' : 'false');
                    input.title =
                        L(req.help) +
                        I.paren(
                            I.formatNumber(req.min, state.lang) +
                                '–' +
                                I.formatNumber(req.max, state.lang) +
                                ' ' +
                                req.unit,
                            state.lang,
                        );
                } else {
                    const choices = [{ id: null, label: null }, ...req.options];
                    const on = (o) => (o.id === null ? !has : value === o.id);
                    const chips = choices.map((o) =>
                        h(
                            'button',
                            {
                                type: 'button',
                                role: 'radio',
                                class: 'chip' + (on(o) ? ' on' : ''),
                                'aria-checked': on(o) ? 'true' : 'false',
                                'aria-label': named(
                                    L(req.label),
                                    o.id === null ? t('notSetName') : L(o.label),
                                ),
                                tabindex: on(o) ? '0' : '-1',
                                'data-focus': 'req-' + req.id + '-' + o.id,
                                'data-value': o.id === null ? '' : o.id,
                                onclick: () => applyRequirement(req.id, o.id),
                                onkeydown: (ev, el) => {
                                    // Enter and Space: the button's own click.
                                    if (
                                        radioKeys(ev, el, (r) =>
                                            applyRequirement(
                                                req.id,
                                                r.getAttribute('data-value') || null,
                                            ),
                                        )
                                    )
                                        ev.preventDefault();
                                },
                            },
                            o.id === null ? t('notSet') : L(o.label),
                        ),
                    );
                    patchChildren($(id), chips);
                }
                setText($(id + '-error'), err ? err.text : '');
            }
        }

        // ---- step list --------------------------------------------------------
        // The name says what the button shows, in its order (number, step, code), then
        // what the code stands for.
        function stepLinkName(step, chosen) {
            const head = step.index + 1 + ' ' + L(step.label) + ' ';
            if (chosen === undefined) return head + t('notSetName');
            const code = step.byId.get(chosen).code;
            const full = I.optionLabel(cat, step.id, chosen, state.lang);
            return head + (full.startsWith(code) ? full : code + ' ' + full);
        }

        function renderStepList() {
            setText($('steps-title'), t('steps'));
            const items = [];
            for (const step of cat.steps) {
                const chosen = session.sel.choices[step.id];
                const label = L(step.label);
                const current = state.view === step.id;
                items.push(
                    h(
                        'li',
                        {},
                        h(
                            'button',
                            {
                                type: 'button',
                                class:
                                    'step-link' +
                                    (current ? ' current' : '') +
                                    (chosen !== undefined ? ' done' : ''),
                                'aria-current': current ? 'step' : null,
                                'aria-label': stepLinkName(step, chosen),
                                'data-focus': 'nav-' + step.id,
                                onclick: () => go(step.id),
                            },
                            h(
                                'span',
                                { class: 'step-no', 'aria-hidden': 'true' },
                                String(step.index + 1),
                            ),
                            ' ',
                            h('span', { class: 'step-name' }, label),
                            ' ',
                            h(
                                'span',
                                {
                                    class: 'step-value',
                                    'aria-hidden': chosen === undefined ? 'true' : null,
                                },
                                chosen !== undefined ? step.byId.get(chosen).code : '?',
                            ),
                        ),
                    ),
                );
            }
            items.push(
                h(
                    'li',
                    {},
                    h(
                        'button',
                        {
                            type: 'button',
                            class:
                                'step-link summary' + (state.view === 'summary' ? ' current' : ''),
                            'aria-current': state.view === 'summary' ? 'step' : null,
                            'data-focus': 'nav-summary',
                            onclick: () => go('summary'),
                        },
                        h('span', { class: 'step-no', 'aria-hidden': 'true' }, '✓'),
                        h('span', { class: 'step-name' }, t('summary')),
                    ),
                ),
            );
            patchChildren($('steps'), items);
        }

        function go(view) {
            state.view = view;
            render();
            const c = $('content-body');
            if (c) c.scrollTop = 0;
        }

        const changeWord = () => t('change').replace(/[:：]\s*$/, '');

        function fixButtons(reason) {
            const targets = I.fixTargets(cat, reason, state.lang);
            if (!targets.length) return null;
            return h(
                'span',
                { class: 'fix' },
                t('change') + ' ',
                targets.map((f) =>
                    h(
                        'button',
                        {
                            type: 'button',
                            class: 'fix-link',
                            // "Change: Type", not just "Type", among the many such buttons.
                            'aria-label': named(changeWord(), f.label),
                            onclick: (ev) => {
                                ev.stopPropagation();
                                if (f.kind === 'step') {
                                    focusNext = firstFocusKey(f.id);
                                    go(f.id);
                                } else {
                                    const el = $('req-' + f.id);
                                    const target =
                                        el &&
                                        (el.tagName === 'INPUT'
                                            ? el
                                            : el.querySelector('[tabindex="0"]') ||
                                              el.querySelector('button'));
                                    if (target) target.focus();
                                }
                            },
                        },
                        f.label,
                    ),
                ),
            );
        }

        // The limits an option would use most, highest utilisation first.
        function marginLines(list, count) {
            return list
                .slice()
                .sort((a, b) => b.pct - a.pct)
                .slice(0, count)
                .map((m) =>
                    h(
                        'div',
                        { class: 'margin' + (m.warn ? ' warn' : '') },
                        I.marginText(cat, m, state.lang),
                        m.warn
                            ? h('span', { class: 'sr-only' }, I.paren(t('marginWarn'), state.lang))
                            : null,
                    ),
                );
        }

        // ---- one step -----------------------------------------------------------
        // The option that takes the Tab stop of a step: the chosen one, else the first
        // available one.
        function tabOption(stepId, statuses) {
            const chosen = session.sel.choices[stepId];
            const st =
                statuses.find((s) => s.option.id === chosen) ||
                statuses.find((s) => s.available) ||
                statuses[0];
            return st.option.id;
        }
        function firstFocusKey(stepId) {
            if (stepId === 'summary') return 'content-title';
            return 'opt-' + stepId + '-' + tabOption(stepId, asked('view', stepId).options);
        }

        function renderStep(step) {
            patchChildren($('content-body'), [stepNodes(step)]);
            setText($('content-title'), step.index + 1 + '. ' + L(step.label));
            setText($('content-help'), L(step.help));
        }

        // The options of a step, described.
        function stepNodes(step) {
            const view = asked('view', step.id);
            const statuses = view.options;
            const chosen = session.sel.choices[step.id];
            const tabId = tabOption(step.id, statuses);
            const grid = h('div', {
                class: 'options' + (step.kind === 'range' ? ' range' : ''),
                role: 'radiogroup',
                'aria-labelledby': 'content-title',
            });
            for (const st of statuses) {
                const o = st.option;
                const selected = chosen === o.id;
                const key = step.id + '-' + o.id;
                const later = st.available
                    ? []
                    : st.reasons.filter((r) => r.kind === 'rule' && !r.direct);
                // What the closest later choices reach, where relaxing that one limit would do.
                const reach = (r) => {
                    const best = (st.best || []).find((b) => b.rule === r.rule);
                    if (!best) return null;
                    const or =
                        st.best.indexOf(best) > 0 ? t(best.together ? 'bestAnd' : 'bestOr') : '';
                    return h(
                        'span',
                        { class: 'best' },
                        ' — ' + or + I.bestText(cat, best, state.lang),
                    );
                };
                const reasons = st.available
                    ? null
                    : h(
                          'div',
                          { class: 'why', id: 'why-' + key },
                          later.length ? h('div', { class: 'why-line' }, t('laterBlocked')) : null,
                          st.reasons.map((r) =>
                              h(
                                  'div',
                                  { class: 'why-line' + (later.includes(r) ? ' later' : '') },
                                  later.includes(r)
                                      ? ['• ' + L(r.rule.title), reach(r)]
                                      : I.reasonText(cat, r, state.lang),
                                  ' ',
                                  r.kind === 'discontinued' && r.successor
                                      ? h(
                                            'span',
                                            { class: 'fix' },
                                            h(
                                                'button',
                                                {
                                                    type: 'button',
                                                    class: 'fix-link',
                                                    'aria-label': named(
                                                        changeWord(),
                                                        I.optionLabel(
                                                            cat,
                                                            step.id,
                                                            r.successor.id,
                                                            state.lang,
                                                        ),
                                                    ),
                                                    onclick: (ev) => {
                                                        ev.stopPropagation();
                                                        choose(step.id, r.successor.id);
                                                    },
                                                },
                                                r.successor.code,
                                            ),
                                        )
                                      : fixButtons(r),
                              ),
                          ),
                      );
                const title = o.range ? I.withUnit(o.value, step.unit, state.lang) : L(o.label);
                const desc = o.range ? '' : L(o.desc);
                const recommended = view.recommended === o.id;
                const margins =
                    st.available && st.margins && st.margins.length
                        ? marginLines(st.margins, 2)
                        : [];
                const describedBy = [
                    desc ? 'desc-' + key : null,
                    margins.length ? 'mg-' + key : null,
                    st.available ? null : 'na-' + key,
                    st.available ? null : 'why-' + key,
                ]
                    .filter(Boolean)
                    .join(' ');
                const radio = h(
                    'div',
                    {
                        class: 'opt-radio',
                        role: 'radio',
                        tabindex: o.id === tabId ? '0' : '-1',
                        'aria-checked': selected ? 'true' : 'false',
                        'aria-disabled': st.available ? null : 'true',
                        'aria-label':
                            (o.range ? title : o.code + ' ' + title) +
                            (recommended ? ' ' + t('recommended') : ''),
                        'aria-describedby': describedBy || null,
                        'data-focus': 'opt-' + key,
                        'data-option': o.id,
                        onkeydown: (ev, el) => {
                            if (ev.key === 'Enter' || ev.key === ' ') {
                                ev.preventDefault();
                                if (st.available) choose(step.id, o.id);
                            } else if (
                                radioKeys(ev, el, (r) =>
                                    choose(step.id, r.getAttribute('data-option'), true),
                                )
                            ) {
                                ev.preventDefault();
                            }
                        },
                    },
                    // The radio shows just its name; what describes it follows beside it.
                    // (The spaces between the parts are for reading; the row lays them out.)
                    h(
                        'div',
                        { class: 'opt-head' },
                        o.range ? null : [h('span', { class: 'opt-code' }, o.code), ' '],
                        h('span', { class: 'opt-title' }, title),
                        recommended
                            ? [
                                  ' ',
                                  h(
                                      'span',
                                      {
                                          class: 'badge rec',
                                          title: t('recommendedTip', {
                                              pct: I.formatNumber(
                                                  Math.round(view.recommendation.pct),
                                                  state.lang,
                                              ),
                                          }),
                                      },
                                      t('recommended'),
                                  ),
                              ]
                            : null,
                    ),
                );
                grid.children.push(
                    h(
                        'div',
                        {
                            class:
                                'option' +
                                (selected ? ' selected' : '') +
                                (st.available ? '' : ' unavailable'),
                            onclick: () => {
                                if (st.available) choose(step.id, o.id);
                            },
                        },
                        radio,
                        desc ? h('div', { class: 'opt-desc', id: 'desc-' + key }, desc) : null,
                        margins.length
                            ? h('div', { class: 'margins-of', id: 'mg-' + key }, margins)
                            : null,
                        st.available
                            ? null
                            : h('div', { class: 'na', id: 'na-' + key }, t('notAvailable')),
                        reasons,
                    ),
                );
            }
            return grid;
        }

        // Checks an option; unless `stay` (an arrow key), moves on to the next step
        // that is still open.
        function choose(stepId, optionId, stay) {
            const result = session.choose(stepId, optionId);
            if (!result.ok) return;
            if (stay) {
                render();
                return;
            }
            state.view = viewAfterChoosing(stepId, session.sel);
            focusNext = firstFocusKey(state.view);
            render();
        }

        // ---- summary ------------------------------------------------------------
        function specRows() {
            const rows = [];
            for (const step of cat.steps) {
                const id = session.sel.choices[step.id];
                rows.push([
                    L(step.label),
                    id === undefined
                        ? t('notSetName')
                        : I.optionLabel(cat, step.id, id, state.lang),
                    id === undefined,
                ]);
            }
            return rows;
        }
        function reqRows() {
            return cat.requirements
                .filter((r) => C.reqEntered(session.sel.reqs, r.id))
                .map((r) => {
                    const v = session.sel.reqs[r.id];
                    const text =
                        r.kind === 'number'
                            ? I.withUnit(v, r.unit, state.lang)
                            : L((r.options.find((o) => o.id === v) || {}).label);
                    return [L(r.label), text];
                });
        }
        function derivedRows() {
            const values = asked('derived');
            return cat.derived
                .filter((d) => !d.hidden)
                .map((d) => [
                    L(d.label),
                    values[d.id] === null
                        ? '—'
                        : I.figureWithUnit(values[d.id], d.unit, state.lang),
                ]);
        }
        // Each limit: what is asked against what the selection gives, and how much of
        // it is used.
        // On paper the warning is printed in words; on screen it is for screen readers,
        // the row's colour and weight show it.
        function marginTable(onPaper) {
            const rows = asked('margins');
            if (!rows.length) return h('p', { class: 'muted' }, t('marginsNone'));
            return h(
                'table',
                { class: 'kv margins' },
                h(
                    'tbody',
                    {},
                    rows.map((m) =>
                        h(
                            'tr',
                            { class: m.warn ? 'warn' : null },
                            h('th', { scope: 'row' }, L(m.rule.figure)),
                            h(
                                'td',
                                {},
                                I.marginText(cat, m, state.lang),
                                m.warn
                                    ? h(
                                          'span',
                                          { class: onPaper ? 'warn-note' : 'sr-only' },
                                          I.paren(t('marginWarn'), state.lang),
                                      )
                                    : null,
                            ),
                        ),
                    ),
                ),
            );
        }
        function table(rows, cls) {
            return h(
                'table',
                { class: cls || 'kv' },
                h(
                    'tbody',
                    {},
                    rows.map((r) =>
                        h(
                            'tr',
                            { class: r[2] ? 'open' : null },
                            h('th', { scope: 'row' }, r[0]),
                            h('td', {}, r[1]),
                        ),
                    ),
                ),
            );
        }
        function partsTable() {
            const parts = asked('parts');
            return h(
                'table',
                { class: 'parts' },
                h(
                    'thead',
                    {},
                    h(
                        'tr',
                        {},
                        h('th', { scope: 'col' }, t('partNo')),
                        h('th', { scope: 'col' }, t('partName')),
                        h('th', { scope: 'col', class: 'num' }, t('qty')),
                    ),
                ),
                h(
                    'tbody',
                    {},
                    parts.map((p) =>
                        h(
                            'tr',
                            {},
                            h('td', { class: 'mono' }, p.part),
                            h('td', {}, L(p.name)),
                            h('td', { class: 'num' }, String(p.qty)),
                        ),
                    ),
                ),
            );
        }
        function noticeBlock(tag) {
            return h(
                tag,
                { class: 'notice' },
                h('strong', {}, t('noticeLabel')),
                L(cat.notice),
                ' ',
                h('span', { class: 'muted' }, t('printedOn', { id: cat.id, version: cat.version })),
            );
        }

        // Every candidate that passes, the user's own choices kept, a page at a time
        // with their count.
        function comparison() {
            const all = asked('candidates');
            if (!all.length) return h('p', { class: 'muted' }, t('compareNone'));
            const pages = Math.ceil(all.length / COMPARE_PAGE);
            const page = Math.min(state.comparePage, pages - 1);
            const first = page * COMPARE_PAGE;
            const list = all.slice(first, first + COMPARE_PAGE);
            // On the first or last page the focus goes to the button that still turns.
            const turn = (to, label, key, other) =>
                h(
                    'button',
                    {
                        type: 'button',
                        'data-focus': key,
                        disabled: to < 0 || to >= pages,
                        onclick: () => {
                            state.comparePage = to;
                            focusNext = (key === 'compare-next' ? to + 1 < pages : to > 0)
                                ? key
                                : other;
                            render();
                        },
                    },
                    t(label),
                );
            const count = h(
                'p',
                { class: 'compare-count' },
                t('compareCount', {
                    count: String(all.length),
                    from: String(first + 1),
                    to: String(first + list.length),
                }),
            );
            const paging =
                pages > 1
                    ? h(
                          'p',
                          { class: 'compare-pages' },
                          turn(page - 1, 'comparePrev', 'compare-prev', 'compare-next'),
                          ' ',
                          turn(page + 1, 'compareNext', 'compare-next', 'compare-prev'),
                      )
                    : null;
            return h('div', {}, count, candidateTable(list, first), paging);
        }
        function candidateTable(list, first) {
            return h(
                'table',
                { class: 'compare' },
                h('caption', {}, t('compareTitle')),
                h(
                    'thead',
                    {},
                    h(
                        'tr',
                        {},
                        h('th', { scope: 'col' }, '#'),
                        h('th', { scope: 'col' }, t('modelCode')),
                        h('th', { scope: 'col', class: 'num' }, t('compareWorst')),
                        h('th', { scope: 'col' }, t('margins')),
                        h('th', { scope: 'col' }, h('span', { class: 'sr-only' }, t('apply'))),
                    ),
                ),
                h(
                    'tbody',
                    {},
                    list.map((c, i) =>
                        h(
                            'tr',
                            {},
                            h('td', { class: 'num' }, String(first + i + 1)),
                            h('td', { class: 'mono' }, c.code),
                            h(
                                'td',
                                { class: 'num' },
                                I.formatNumber(Math.round(c.pct), state.lang) + ' %',
                            ),
                            h(
                                'td',
                                {},
                                marginLines(
                                    c.margins.filter((m) => m.counted),
                                    3,
                                ),
                            ),
                            h(
                                'td',
                                {},
                                h(
                                    'button',
                                    {
                                        type: 'button',
                                        class: 'apply',
                                        'aria-label': t('applyTip', { code: c.code }),
                                        'data-focus': 'apply-' + i,
                                        onclick: () => {
                                            if (session.applyCode(c.code).ok) {
                                                state.compare = false;
                                                focusNext = 'content-title';
                                                render();
                                            }
                                        },
                                    },
                                    t('apply'),
                                ),
                            ),
                        ),
                    ),
                ),
            );
        }

        // The catalog's curve (thrust over speed) with the operating point and its
        // margin to the curve, drawn for the chosen or the best candidate's options.
        // The requirements the curve's operating point still waits for, by name.
        function missingForCurve() {
            const curve = cat.sizing && cat.sizing.curve;
            if (!curve) return [];
            const ids = [curve.x.id, ...((curve.point && curve.point.reqs) || [])];
            return [...new Set(ids)]
                .filter((id) => cat.reqById.has(id) && !C.reqEntered(session.sel.reqs, id))
                .map((id) => L(cat.reqById.get(id).label));
        }

        function curveFigure(id) {
            const c = asked('curve');
            if (!c || !c.points.length) return null;
            const W = 440;
            const H = 230;
            const left = 56;
            const right = 14;
            const top = 12;
            const bottom = 40;
            const yTop = Math.max(...c.points.map((p) => p[1]), c.point ? c.point.y : 0) * 1.1 || 1;
            const xt = ticks(c.xMax);
            const yt = ticks(yTop);
            const xMax = xt[xt.length - 1];
            const yMax = yt[yt.length - 1];
            const X = (x) => left + ((W - left - right) * x) / xMax;
            const Y = (y) => H - bottom - ((H - top - bottom) * y) / yMax;
            const fmt = (v) => I.formatNumber(v, state.lang);
            const through =
                c.through
                    .map(
                        (x) =>
                            I.stepLabel(cat, x.step, state.lang) +
                            ' ' +
                            cat.stepById.get(x.step).byId.get(x.option).code,
                    )
                    .join(t('listSep')) +
                (c.recommended ? I.paren(t('curveRecommended'), state.lang) : '');
            const xUnit = c.x.unit;
            const caption = c.point
                ? t('curveCaption', {
                      through,
                      available: I.figureWithUnit(c.point.available, c.unit, state.lang),
                      x: I.withUnit(c.point.x, xUnit, state.lang),
                      needed: I.figureWithUnit(c.point.y, c.unit, state.lang),
                      margin: I.figureWithUnit(c.point.margin, c.unit, state.lang),
                      pct: fmt(Math.round(c.point.pct)),
                  })
                : missingForCurve().length
                  ? t('curveNeeds', { through, reqs: I.list(missingForCurve(), state.lang) })
                  : t('curveNoPoint', { through });
            const warn = c.point && (c.point.pct > cat.sizing.warn || c.point.margin < 0);
            const plot = svg(
                'svg',
                {
                    class: 'curve',
                    viewBox: `0 0 ${W} ${H}`,
                    width: W,
                    height: H,
                    role: 'img',
                    'aria-labelledby': id + '-title ' + id + '-caption',
                },
                svg('title', { id: id + '-title' }, L(c.title)),
                xt.map((v) => [
                    svg('line', { class: 'grid', x1: X(v), x2: X(v), y1: Y(0), y2: Y(yMax) }),
                    svg(
                        'text',
                        { class: 'tick', x: X(v), y: H - bottom + 14, 'text-anchor': 'middle' },
                        fmt(v),
                    ),
                ]),
                yt.map((v) => [
                    svg('line', { class: 'grid', x1: X(0), x2: X(xMax), y1: Y(v), y2: Y(v) }),
                    svg(
                        'text',
                        { class: 'tick', x: left - 6, y: Y(v) + 4, 'text-anchor': 'end' },
                        fmt(v),
                    ),
                ]),
                svg('line', { class: 'axis', x1: X(0), x2: X(xMax), y1: Y(0), y2: Y(0) }),
                svg('line', { class: 'axis', x1: X(0), x2: X(0), y1: Y(0), y2: Y(yMax) }),
                svg(
                    'text',
                    {
                        class: 'label',
                        x: (left + W - right) / 2,
                        y: H - 6,
                        'text-anchor': 'middle',
                    },
                    L(c.x.label) + ' (' + xUnit + ')',
                ),
                svg(
                    'text',
                    {
                        class: 'label',
                        x: 12,
                        y: (top + H - bottom) / 2,
                        'text-anchor': 'middle',
                        transform: `rotate(-90 12 ${(top + H - bottom) / 2})`,
                    },
                    L(c.yLabel) + ' (' + c.unit + ')',
                ),
                svg('polyline', {
                    class: 'line',
                    points: c.points
                        .map((p) => X(p[0]).toFixed(1) + ',' + Y(p[1]).toFixed(1))
                        .join(' '),
                }),
                c.point
                    ? [
                          svg('line', {
                              class: 'margin-line' + (warn ? ' warn' : ''),
                              x1: X(c.point.x),
                              x2: X(c.point.x),
                              y1: Y(c.point.y),
                              y2: Y(c.point.available),
                          }),
                          svg('circle', {
                              class: 'point' + (warn ? ' warn' : ''),
                              cx: X(c.point.x),
                              cy: Y(c.point.y),
                              r: 4.5,
                          }),
                      ]
                    : null,
            );
            return h(
                'figure',
                { class: 'curve-box' },
                plot,
                h('figcaption', { id: id + '-caption', class: warn ? 'warn' : null }, caption),
            );
        }

        function renderSummary() {
            patchChildren($('content-body'), summaryNodes());
            setText($('content-title'), t('summary'));
            setText($('content-help'), asked('code').text);
        }

        // The summary's body, described.
        function summaryNodes() {
            const code = asked('code');
            const open = code.segments
                .filter((s) => s.open)
                .map((s) => I.stepLabel(cat, s.stepId, state.lang));
            const notes = h('textarea', {
                id: 'notes',
                class: 'notes',
                rows: '2',
                maxlength: '2000',
                placeholder: t('notesPlaceholder'),
                'data-focus': 'notes',
                onchange: (ev) => {
                    session.setNotes(ev.target.value);
                    render();
                },
            });
            notes.value = session.sel.notes;
            const reqs = reqRows();
            return [
                h(
                    'div',
                    { class: 'status ' + (code.complete ? 'ok' : 'warn') },
                    code.complete
                        ? t('complete')
                        : t('incomplete', { open: I.list(open, state.lang) }),
                ),
                h(
                    'div',
                    { class: 'summary-grid' },
                    h(
                        'section',
                        {},
                        h('h2', {}, t('specs')),
                        table(specRows()),
                        h('h2', {}, t('margins')),
                        marginTable(),
                        curveFigure('curve'),
                        h('h2', {}, t('derived')),
                        table(derivedRows()),
                    ),
                    h(
                        'section',
                        {},
                        h('h2', {}, t('partsList')),
                        partsTable(),
                        reqs.length ? [h('h2', {}, t('requirementsShort')), table(reqs)] : null,
                        h('h2', {}, h('label', { for: 'notes' }, t('notes'))),
                        notes,
                    ),
                ),
                cat.sizing && cat.sizing.compare.length
                    ? h(
                          'section',
                          { class: 'compare-box' },
                          h(
                              'button',
                              {
                                  type: 'button',
                                  class: 'compare-toggle',
                                  'aria-expanded': state.compare ? 'true' : 'false',
                                  'data-focus': 'compare',
                                  onclick: () => {
                                      state.compare = !state.compare;
                                      state.comparePage = 0;
                                      render();
                                  },
                              },
                              t('compare'),
                          ),
                          state.compare ? comparison() : null,
                      )
                    : null,
                noticeBlock('div'),
            ].filter(Boolean);
        }

        // ---- print sheet -----------------------------------------------------------
        // A record of the decision: a complete selection with its code, the date, the
        // file and the catalog; an incomplete one says so and shows no code. Made only
        // when printing: its curve costs a search, too much for every key press.
        function renderPrint() {
            const code = asked('code');
            const open = code.segments
                .filter((s) => s.open)
                .map((s) => I.stepLabel(cat, s.stepId, state.lang));
            const sheet = $('print-sheet');
            const notes = session.sel.notes;
            const reqs = reqRows();
            const facts = [
                t('printDate', { date: today() }),
                state.fileName ? t('printFile', { name: state.fileName }) : null,
                t('printCatalog', { id: cat.id, version: cat.version }),
            ].filter(Boolean);
            sheet.replaceChildren(
                dom(
                    doc,
                    h(
                        'div',
                        {},
                        h('h1', {}, L(cat.name)),
                        code.complete
                            ? h('div', { class: 'print-code' }, code.text)
                            : [
                                  h('div', { class: 'print-incomplete' }, t('printIncomplete')),
                                  h(
                                      'p',
                                      {},
                                      t('printIncompleteWhy', { open: I.list(open, state.lang) }),
                                  ),
                              ],
                        h('p', { class: 'print-facts' }, facts.join(' · ')),
                        h('h2', {}, t('specs')),
                        table(specRows()),
                        reqs.length ? [h('h2', {}, t('requirementsShort')), table(reqs)] : null,
                        code.complete
                            ? [
                                  h('h2', {}, t('margins')),
                                  marginTable(true),
                                  curveFigure('print-curve'),
                              ]
                            : null,
                        h('h2', {}, t('derived')),
                        table(derivedRows()),
                        code.complete ? [h('h2', {}, t('partsList')), partsTable()] : null,
                        notes
                            ? [h('h2', {}, t('notes')), h('p', { class: 'print-notes' }, notes)]
                            : null,
                        noticeBlock('p'),
                    ),
                ),
            );
        }

        // ---- messages ---------------------------------------------------------------
        // The live region (#message) is the page's only one and stays in place. A
        // message's box is kept while the message stands, so it is heard once, when it
        // comes; each new message is a new box. Changes that show no message (undo,
        // a refused value, the selection becoming complete) are said in a line that only
        // screen readers get, replaced by the next one.
        let messageSerial = 0;
        const messageKeys = new WeakMap();
        let saying = []; // [{ text, n }]: what the last change said
        let sayingFresh = false; // lines said for the change being shown
        let sayCount = 0;
        function say(text) {
            if (!sayingFresh) saying = [];
            sayingFresh = true;
            saying.push({ text, n: ++sayCount });
        }

        function renderMessage() {
            const region = $('message');
            const m = state.message;
            region.classList.toggle('shown', !!m);
            const said = saying.map((s) =>
                h('div', { class: 'sr-only', 'data-key': 'say-' + s.n }, s.text),
            );
            if (!m) {
                patchChildren(region, said);
                return;
            }
            if (!messageKeys.has(m)) messageKeys.set(m, ++messageSerial);
            const words = I.messageText(cat, m, state.lang);
            patchChildren(
                region,
                [
                    h(
                        'div',
                        {
                            class: 'message-box ' + m.level,
                            'data-key': 'msg-' + messageKeys.get(m),
                        },
                        h('div', { class: 'msg-title' }, words.title),
                        words.lines.length
                            ? h(
                                  'ul',
                                  { class: 'msg-lines' },
                                  words.lines.map((l) => h('li', {}, l)),
                              )
                            : null,
                        m.kind === 'codeErrors' && m.clearable.length
                            ? h(
                                  'button',
                                  {
                                      type: 'button',
                                      class: 'msg-action',
                                      'data-focus': 'msg-action',
                                      onclick: () => applyClearing(m.typed),
                                  },
                                  t('applyClearing'),
                              )
                            : null,
                        h(
                            'button',
                            {
                                type: 'button',
                                class: 'msg-ok',
                                'data-focus': 'msg-ok',
                                onclick: () => {
                                    state.message = null;
                                    focusNext = firstFocusKey(state.view);
                                    render();
                                },
                            },
                            t('ok'),
                        ),
                    ),
                    ...said,
                ].filter(Boolean),
            );
            placeMessage();
        }

        // A floating message never covers the control with the focus: the content
        // scrolls that control out from under it, or makes room above it.
        function placeMessage() {
            const body = $('content-body');
            const box = $('message').querySelector('.message-box');
            const a = doc.activeElement;
            if (!box) {
                body.style.paddingTop = '';
                return;
            }
            if (
                !a ||
                !body.contains(a) ||
                doc.defaultView.getComputedStyle($('message')).position !== 'absolute'
            )
                return;
            const b = box.getBoundingClientRect();
            const r = a.getBoundingClientRect();
            if (r.top >= b.bottom || r.bottom <= b.top) return;
            let need = b.bottom - r.top + 6;
            const scrolled = Math.min(body.scrollTop, need);
            body.scrollTop -= scrolled;
            need -= scrolled;
            if (need > 0)
                body.style.paddingTop =
                    parseFloat(doc.defaultView.getComputedStyle(body).paddingTop) +
                    Math.ceil(need) +
                    'px';
        }

        function renderContent() {
            const idx =
                state.view === 'summary' ? cat.steps.length : cat.stepById.get(state.view).index;
            if (state.view === 'summary') renderSummary();
            else renderStep(cat.stepById.get(state.view));
            const back = $('btn-back');
            const next = $('btn-next');
            const clear = $('btn-clear');
            setText(back, t('back'));
            setText(next, t('next'));
            setText(clear, t('clearChoice'));
            back.disabled = idx === 0;
            next.disabled = idx >= cat.steps.length;
            clear.hidden = state.view === 'summary';
            clear.disabled =
                state.view === 'summary' || session.sel.choices[state.view] === undefined;
        }

        function focusByKey(key) {
            const el =
                key === 'content-title'
                    ? $('content-title')
                    : doc.querySelector('[data-focus="' + key + '"]');
            if (el && !el.disabled && !el.hidden) {
                el.focus();
                return true;
            }
            return false;
        }

        function render() {
            const active = doc.activeElement;
            const hadFocus = !!active && active !== doc.body && active !== doc.documentElement;
            const focusKey =
                hadFocus && active.getAttribute ? active.getAttribute('data-focus') : null;
            doc.documentElement.lang = state.lang;
            renderHeader();
            renderCode();
            renderRequirements();
            renderStepList();
            renderContent();
            // A record printed earlier no longer holds.
            if ($('print-sheet').firstChild) $('print-sheet').replaceChildren();
            const complete = asked('code').complete;
            if (complete !== wasComplete && wasComplete !== null)
                say(complete ? t('complete') : t('incompleteNow'));
            wasComplete = complete;
            renderMessage();
            shown = {
                choices: { ...session.sel.choices },
                reqs: { ...session.sel.reqs },
                notes: session.sel.notes,
            };
            const wanted = focusNext;
            focusNext = null;
            if (!(wanted && focusByKey(wanted)) && !(focusKey && focusByKey(focusKey))) {
                // The focused control went away or was switched off (Undo with nothing
                // left, Clear, Back on the first step): the keyboard goes on at the
                // current step.
                const now = doc.activeElement;
                const lost =
                    !now ||
                    now === doc.body ||
                    now === doc.documentElement ||
                    now.disabled ||
                    now.hidden ||
                    !doc.contains(now);
                if (hadFocus && lost) focusByKey(firstFocusKey(state.view));
            }
            placeMessage();
            sayingFresh = false;
            prepareNext();
        }

        // What an undo or redo changed, from the selection shown before it.
        function changesSince(before) {
            const now = session.sel;
            const out = [];
            for (const req of cat.requirements) {
                const a = before.reqs[req.id];
                const b = now.reqs[req.id];
                if (a === b) continue;
                const has = C.reqEntered(now.reqs, req.id);
                const text = !has
                    ? t('notSetName')
                    : req.kind === 'number'
                      ? I.withUnit(b, req.unit, state.lang)
                      : L((req.options.find((o) => o.id === b) || {}).label);
                out.push(named(L(req.label), text));
            }
            for (const step of cat.steps) {
                const a = before.choices[step.id];
                const b = now.choices[step.id];
                if (a !== b)
                    out.push(
                        named(
                            L(step.label),
                            b === undefined
                                ? t('notSetName')
                                : I.optionLabel(cat, step.id, b, state.lang),
                        ),
                    );
            }
            if (before.notes !== now.notes) out.push(t('notes'));
            return out;
        }

        function step(delta) {
            const order = cat.steps.map((s) => s.id).concat(['summary']);
            const i = order.indexOf(state.view) + delta;
            if (i >= 0 && i < order.length) go(order[i]);
        }

        function isEditable(el) {
            return (
                !!el &&
                (el.tagName === 'INPUT' || el.tagName === 'TEXTAREA' || el.isContentEditable)
            );
        }

        // ---- wiring ------------------------------------------------------------------
        buildRequirements();
        $('btn-lang').addEventListener('click', () => {
            state.lang = state.lang === 'ja' ? 'en' : 'ja';
            state.reqErrors = {};
            render();
        });
        $('btn-undo').addEventListener('click', () => session.undo());
        $('btn-redo').addEventListener('click', () => session.redo());
        $('btn-reset').addEventListener('click', () => {
            session.reset();
            state.view = cat.steps[0].id;
            render();
        });
        $('btn-print').addEventListener('click', () => {
            renderPrint();
            if (typeof root.print === 'function') root.print();
        });
        if (typeof root.addEventListener === 'function')
            root.addEventListener('beforeprint', renderPrint);
        $('btn-copy').addEventListener('click', copyCode);
        $('btn-decode').addEventListener('click', decode);
        $('btn-check').addEventListener('click', checkCode);
        $('code-input').addEventListener('keydown', (ev) => {
            if (ev.key === 'Enter') decode();
        });
        $('btn-back').addEventListener('click', () => step(-1));
        $('btn-next').addEventListener('click', () => step(1));
        $('btn-clear').addEventListener('click', () => {
            if (state.view !== 'summary') session.clearChoice(state.view);
            render();
        });
        $('skip').addEventListener('click', () => focusByKey(firstFocusKey(state.view)));
        // Enter on a button clicks it at once: the engine's own click, made on the key's
        // second event and drawn pressed first, comes some milliseconds later.
        doc.addEventListener('keydown', (ev) => {
            const b = ev.target;
            if (
                ev.key !== 'Enter' ||
                ev.defaultPrevented ||
                ev.isComposing ||
                ev.ctrlKey ||
                ev.metaKey ||
                ev.altKey ||
                ev.shiftKey ||
                !b ||
                b.localName !== 'button' ||
                b.disabled
            )
                return;
            ev.preventDefault();
            b.click();
        });
        // Ctrl+Z / Ctrl+Y (and Ctrl+Shift+Z) undo and redo choices; in a text field
        // they stay the field's own.
        doc.addEventListener('keydown', (ev) => {
            if (!(ev.ctrlKey || ev.metaKey) || ev.altKey || isEditable(ev.target)) return;
            const k = ev.key.toLowerCase();
            if (k === 'z' && !ev.shiftKey) {
                ev.preventDefault();
                session.undo();
            } else if (k === 'y' || (k === 'z' && ev.shiftKey)) {
                ev.preventDefault();
                session.redo();
            }
        });

        session.onChange((ev) => {
            state.message = M.afterChange(state.message, ev);
            if (ev.type === 'loadfailed') {
                renderMessage();
                return;
            }
            if (
                ev.type === 'new' ||
                ev.type === 'load' ||
                ev.type === 'undo' ||
                ev.type === 'redo' ||
                ev.type === 'reset'
            )
                state.reqErrors = {};
            if ((ev.type === 'undo' || ev.type === 'redo') && shown) {
                const what = changesSince(shown);
                say(
                    t(ev.type === 'undo' ? 'undone' : 'redone', {
                        changes: what.length ? I.list(what, state.lang) : t('nothingChanged'),
                    }),
                );
            }
            // Changes that come from the host (new, open) reset the view.
            if (ev.type === 'new') state.view = cat.steps[0].id;
            else if (ev.type === 'load') state.view = 'summary';
            if (ev.type === 'new' || ev.type === 'load' || ev.type === 'undo' || ev.type === 'redo')
                render();
        });

        render();
        warming = warmUp();
        whenIdle();

        // Applies what is typed in the focused field, as leaving it would.
        function commitEditing() {
            const el = doc.activeElement;
            if (!el || !el.id) return;
            if (el.id === 'notes') {
                if (el.value !== session.sel.notes) {
                    session.setNotes(el.value);
                    renderHeader();
                }
            } else if (el.classList.contains('req-input')) {
                const id = el.id.slice(4);
                const has = C.reqEntered(session.sel.reqs, id);
                if (el.value.trim() !== (has ? C.numberText(session.sel.reqs[id]) : ''))
                    applyRequirement(id, el.value);
            }
        }

        return {
            render,
            commitEditing,
            setNetwork(on) {
                state.network = !!on;
                renderHeader();
            },
            setFileName(name) {
                state.fileName = String(name || '');
            },
            get state() {
                return state;
            },
            // Whether work for idle moments is still to come (the warm-up, the look-ahead).
            get idle() {
                return !ahead && !warming;
            },
        };
    }

    BX.ui = { create, h: (...args) => dom(document, h(...args)) };
})(typeof globalThis !== 'undefined' ? globalThis : this);
