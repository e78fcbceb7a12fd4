// Shared by the tests: the example catalog as the movie embeds it.
'use strict';
const fs = require('fs');
const path = require('path');
const Catalog = require('../src/js/catalog.js');

const CATALOG_FILE = path.join(__dirname, '..', 'catalog', 'tarvos-n.json');

function rawCatalog() {
    return JSON.parse(fs.readFileSync(CATALOG_FILE, 'utf8'));
}

function exampleCatalog() {
    return Catalog.prepare(rawCatalog());
}

// Small deterministic generator so property-style tests repeat exactly (the one the
// engine's timing walks use).
const { prng } = require('../tools/engine-timing.js');

module.exports = { CATALOG_FILE, rawCatalog, exampleCatalog, prng };
