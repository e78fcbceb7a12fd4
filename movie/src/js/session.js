// The selection being edited: choices, requirements and notes, with undo and redo. Every
// change goes through here so the selection stays one that can be completed.
(function (root, factory) {
    if (typeof module === 'object' && module.exports) {
        module.exports = factory(require('./catalog.js'), require('./datatext.js'));
    } else {
        (root.BX = root.BX || {}).session = factory(root.BX.catalog, root.BX.datatext);
    }
})(typeof globalThis !== 'undefined' ? globalThis : this, function (Catalog, DataText) {
    'use strict';

    const UNDO_LIMIT = 100;

    function emptySelection() {
        return { choices: {}, reqs: {}, notes: '' };
    }
    function copy(sel) {
        return { choices: { ...sel.choices }, reqs: { ...sel.reqs }, notes: sel.notes };
    }

    // Numbers as typed: full-width digits are accepted, nothing else beyond a plain
    // decimal number.
    function parseNumber(text) {
        const s = Catalog.halfWidth(text).trim();
        if (!/^\d+(\.\d+)?$|^\.\d+$/.test(s)) return null;
        return Number(s);
    }

    class Session {
        constructor(cat) {
            this.cat = cat;
            this.sel = emptySelection();
            this.history = [];
            this.future = []; // what undo took back, for redo
            this.listeners = [];
            // The text last opened, while it means what the selection holds: { text, data }.
            this.opened = null;
            // What choices would make of the selection as it stands, worked out ahead.
            this.ahead = { sel: null, answers: new Map() };
        }

        onChange(fn) {
            this.listeners.push(fn);
        }
        emit(event) {
            for (const fn of this.listeners) fn(event);
        }

        get canUndo() {
            return this.history.length > 0;
        }
        get canRedo() {
            return this.future.length > 0;
        }
        // The selections an undo and a redo would bring back (null when there is none).
        get undoTarget() {
            return this.history.length ? this.history[this.history.length - 1] : null;
        }
        get redoTarget() {
            return this.future.length ? this.future[this.future.length - 1] : null;
        }
        isEmpty() {
            return Catalog.isEmptySelection(this.sel);
        }

        // The whole selection as the data text ('' when there is nothing to save). While the
        // selection is the one a text opened without any change means, that text itself: the
        // host tells changes by comparing with what it opened, and a text of an older catalog
        // (or spaced differently) that needed nothing changed is no change.
        data() {
            const text = DataText.serialize(this.cat, this.sel);
            return this.opened && text !== '' && text === this.opened.data
                ? this.opened.text
                : text;
        }

        commit(next, event) {
            this.history.push(copy(this.sel));
            if (this.history.length > UNDO_LIMIT) this.history.shift();
            this.future = [];
            this.sel = next;
            this.emit(event);
        }

        status(stepId) {
            return Catalog.stepStatus(this.cat, this.sel, stepId);
        }

        // What choosing an option would make of the selection, without choosing it:
        // { ok: false, reasons } when the option is not available, else { ok: true, sel,
        // dropped }, sel being the selection itself when the option is already chosen. The
        // answers for the selection as it stands are kept, so that one worked out while
        // the page is idle costs nothing when the choice is made. (Read only.)
        wouldChoose(stepId, optionId) {
            if (this.ahead.sel !== this.sel) this.ahead = { sel: this.sel, answers: new Map() };
            const key = stepId + ' ' + optionId;
            let would = this.ahead.answers.get(key);
            if (!would) {
                would = this.workOutChoice(stepId, optionId);
                this.ahead.answers.set(key, would);
            }
            return would;
        }
        workOutChoice(stepId, optionId) {
            const st = Catalog.optionStatus(this.cat, this.sel, stepId, optionId);
            if (!st.available) return { ok: false, reasons: st.reasons };
            if (this.sel.choices[stepId] === String(optionId))
                return { ok: true, sel: this.sel, dropped: [] };
            const next = copy(this.sel);
            next.choices[stepId] = String(optionId);
            const checked = Catalog.revalidate(this.cat, next);
            next.choices = checked.choices;
            return { ok: true, sel: next, dropped: checked.dropped };
        }

        choose(stepId, optionId) {
            const would = this.wouldChoose(stepId, optionId);
            if (!would.ok) return { ok: false, reasons: would.reasons };
            if (would.sel === this.sel) return { ok: true, dropped: [] };
            this.commit(copy(would.sel), { type: 'choose', step: stepId, dropped: would.dropped });
            return { ok: true, dropped: would.dropped };
        }

        clearChoice(stepId) {
            if (this.sel.choices[stepId] === undefined) return;
            const next = copy(this.sel);
            delete next.choices[stepId];
            next.choices = Catalog.revalidate(this.cat, next).choices;
            this.commit(next, { type: 'clear', step: stepId });
        }

        // value: text as typed (or a choice id); '' or null clears the requirement.
        setRequirement(id, value) {
            const req = this.cat.reqById.get(id);
            if (!req) return { ok: false, error: { kind: 'unknown' } };
            let v = null;
            if (value !== null && value !== undefined && String(value).trim() !== '') {
                if (req.kind === 'number') {
                    v = parseNumber(value);
                    if (v === null) return { ok: false, error: { kind: 'number' } };
                    if (
                        (typeof req.min === 'number' && v < req.min) ||
                        (typeof req.max === 'number' && v > req.max)
                    ) {
                        return { ok: false, error: { kind: 'range', min: req.min, max: req.max } };
                    }
                } else {
                    v = String(value);
                    if (!req.options.some((o) => o.id === v))
                        return { ok: false, error: { kind: 'value' } };
                }
            }
            const next = copy(this.sel);
            if (v === null) delete next.reqs[id];
            else next.reqs[id] = v;
            if ((this.sel.reqs[id] ?? null) === v) return { ok: true, dropped: [] };
            const feasible = Catalog.requirementsFeasible(this.cat, next.reqs);
            if (!feasible.feasible)
                return { ok: false, error: { kind: 'infeasible', reasons: feasible.reasons } };
            const checked = Catalog.revalidate(this.cat, next);
            next.choices = checked.choices;
            this.commit(next, { type: 'requirement', req: id, dropped: checked.dropped });
            return { ok: true, dropped: checked.dropped };
        }

        setNotes(text) {
            const notes = DataText.cleanNotes(text);
            if (notes === this.sel.notes) return;
            const next = copy(this.sel);
            next.notes = notes;
            this.commit(next, { type: 'notes' });
        }

        // Applies a typed model code when every segment is right; otherwise only
        // reports the errors and changes nothing.
        applyCode(text) {
            const decoded = Catalog.decodeCode(this.cat, text, this.sel.reqs);
            if (decoded.errors.length) return { ok: false, errors: decoded.errors, decoded };
            const next = copy(this.sel);
            next.choices = decoded.choices;
            this.commit(next, { type: 'code' });
            return { ok: true, errors: [], decoded };
        }

        // Applies a code that is right except for some entered requirements, after
        // clearing those; one step of undo brings both back.
        applyCodeClearing(text) {
            const decoded = Catalog.decodeCode(this.cat, text, this.sel.reqs);
            if (!decoded.errors.length) return this.applyCode(text);
            if (!decoded.clearable.length) return { ok: false, errors: decoded.errors, decoded };
            const next = copy(this.sel);
            for (const id of decoded.clearable) delete next.reqs[id];
            next.choices = decoded.choices;
            this.commit(next, { type: 'code', cleared: decoded.clearable });
            return { ok: true, errors: [], cleared: decoded.clearable, decoded };
        }

        // A pasted code judged against the requirements without applying it: its
        // errors, or the margins of its limits.
        checkCode(text) {
            const decoded = Catalog.decodeCode(this.cat, text, this.sel.reqs);
            const complete = Catalog.buildCode(this.cat, decoded.choices).complete;
            const margins =
                decoded.errors.length || !complete
                    ? []
                    : Catalog.margins(this.cat, { choices: decoded.choices, reqs: this.sel.reqs });
            return { decoded, complete, margins };
        }

        undo() {
            if (!this.history.length) return false;
            this.future.push(this.sel);
            this.sel = this.history.pop();
            this.emit({ type: 'undo' });
            return true;
        }

        redo() {
            if (!this.future.length) return false;
            this.history.push(this.sel);
            this.sel = this.future.pop();
            this.emit({ type: 'redo' });
            return true;
        }

        // Clears the selection; can be undone.
        reset() {
            if (this.isEmpty()) return;
            this.commit(emptySelection(), { type: 'reset' });
        }

        // A new document: empty selection and no history.
        newSelection() {
            this.opened = null;
            this.sel = emptySelection();
            this.history = [];
            this.future = [];
            this.emit({ type: 'new' });
        }

        // Replaces the selection by a data text. A text that cannot be used changes
        // nothing; the result tells why.
        load(text) {
            const result = DataText.read(this.cat, text);
            if (!result.ok) {
                this.emit({ type: 'loadfailed', error: result.error });
                return result;
            }
            this.sel = result.sel;
            const unchanged = !result.report || result.report.items.length === 0;
            this.opened = unchanged
                ? { text, data: DataText.serialize(this.cat, result.sel) }
                : null;
            this.history = [];
            this.future = [];
            this.emit({ type: 'load', report: result.report });
            return result;
        }
    }

    return { Session, parseNumber, emptySelection };
});
