// The catalog engine as the page uses it: which options are available for a
// selection and why not, model codes built from choices and choices decoded from
// codes, derived values, sizing and the parts list. Knows nothing about the page.
// The work is done by the modules it gathers; the engine's answers take a
// prepared catalog (its one engine) or an engine made for one.
(function (root, factory) {
    if (typeof module === 'object' && module.exports) {
        module.exports = factory(
            require('./catalog-model.js'),
            require('./availability.js'),
            require('./codes.js'),
            require('./sizing.js'),
            require('./parts.js'),
        );
    } else {
        const BX = root.BX;
        BX.catalog = factory(BX.model, BX.availability, BX.codes, BX.sizing, BX.parts);
    }
})(
    typeof globalThis !== 'undefined' ? globalThis : this,
    function (Model, Availability, Codes, Sizing, Parts) {
        'use strict';

        const { engineOf } = Availability;
        const withEngine =
            (fn) =>
            (cat, ...args) =>
                fn(engineOf(cat), ...args);
        const withCatalog =
            (fn) =>
            (cat, ...args) =>
                fn(engineOf(cat).cat, ...args);

        return {
            CatalogError: Model.CatalogError,
            prepare: Model.prepare,
            createEngine: (cat, options) => new Availability.Engine(cat, options),
            compareVersions: Model.compareVersions,
            isVersion: Model.isVersion,
            numberText: Model.numberText,
            halfWidth: Model.halfWidth,
            normalizeCodeInput: Model.normalizeCodeInput,
            optionStatus: withEngine(Availability.optionStatus),
            stepStatus: withEngine(Availability.stepStatus),
            requirementsFeasible: withEngine(Availability.requirementsFeasible),
            revalidate: withEngine(Availability.revalidate),
            solvable: withEngine((eng, choices, reqs) =>
                Availability.solvable(eng, Model.toAssign(eng.cat, choices), reqs),
            ),
            buildCode: withCatalog(Codes.buildCode),
            decodeCode: withEngine(Codes.decodeCode),
            derivedValues: withCatalog(Parts.derivedValues),
            margins: withCatalog(Sizing.margins),
            stepView: withEngine(Sizing.stepView),
            bestCompletions: withEngine(Sizing.bestCompletions),
            recommendation: withEngine(Sizing.recommendation),
            candidates: withEngine(Sizing.candidates),
            requirementBound: withEngine(Sizing.requirementBound),
            curvePoints: withEngine(Sizing.curvePoints),
            partsList: withCatalog(Parts.partsList),
            isEmptySelection: Model.isEmptySelection,
            reqEntered: Model.reqEntered,
        };
    },
);
