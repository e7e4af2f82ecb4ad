// Checks the door's Synchronet files the way Synchronet reads them: install-xtrn.ini's
// sections and keys against the ones install-xtrn.js knows, its `settings` and `type`
// expressions evaluated against the names sbbsdefs.js defines (a fixture of the few that
// are used), and the ready ctrl/xtrn.ini sections' numbers against the same bits.
//
//   node synchronet_ini_check.js SBBSDEFS_FIXTURE EXAMPLES_DIRECTORY
'use strict';
const fs = require('fs');
const path = require('path');
const vm = require('vm');

const [fixturePath, examples] = process.argv.slice(2);
const failures = [];
const fail = (message) => failures.push(message);

// An ini file as Synchronet's File.iniGetObject sees it: [section] headers, key = value
// lines, ';' comments.
function readIni(file)
{
    const sections = new Map();
    let current = null;
    fs.readFileSync(file, 'utf8').split(/\r?\n/).forEach((line, index) => {
        const text = line.trim();
        if (text === '' || text.startsWith(';'))
            return;
        const header = /^\[([^\]]+)\]$/.exec(text);
        if (header) {
            current = new Map();
            sections.set(header[1], current);
            return;
        }
        const pair = /^([A-Za-z_]+)\s*=\s*(.*)$/.exec(text);
        if (!pair || current === null) {
            fail(`${path.basename(file)}:${index + 1}: not a key = value line in a section: ${text}`);
            return;
        }
        current.set(pair[1], pair[2]);
    });
    return sections;
}

const sbbsdefs = vm.createContext({});
vm.runInContext(fs.readFileSync(fixturePath, 'utf8'), sbbsdefs);
const bit = (name) => vm.runInContext(name, sbbsdefs);

// install-xtrn.js evaluates these values as JavaScript with sbbsdefs.js loaded.
function evaluate(expression, where)
{
    try {
        return vm.runInContext(expression, sbbsdefs);
    } catch (error) {
        fail(`${where}: "${expression}" does not evaluate against sbbsdefs.js: ${error.message}`);
        return undefined;
    }
}

// The keys install-xtrn.js reads from each kind of section.
const GENERAL_KEYS = new Set([ 'Name', 'Desc', 'By', 'Cats', 'Subs' ]);
const PROGRAM_KEYS = new Set([
    'name', 'cmd', 'clean_cmd', 'startup_dir', 'ars', 'execution_ars', 'settings', 'type', 'event', 'cost',
    'textra', 'max_time'
]);

const install = readIni(path.join(examples, 'install-xtrn.ini'));
if (!install.has('General'))
    fail('install-xtrn.ini: no [General] section');
for (const [name, keys] of install) {
    const known = name === 'General' ? GENERAL_KEYS : name.startsWith('prog:') ? PROGRAM_KEYS : null;
    if (known === null) {
        fail(`install-xtrn.ini: [${name}] is no section install-xtrn reads`);
        continue;
    }
    for (const key of keys.keys())
        if (!known.has(key))
            fail(`install-xtrn.ini: [${name}] ${key} is no key install-xtrn reads`);
}
const program = install.get('prog:VPOKER');
if (!program) {
    fail('install-xtrn.ini: no [prog:VPOKER] section');
} else {
    const standardIo = bit('XTRN_NATIVE | XTRN_IO_INTS | XTRN_MULTIUSER');
    const settings = evaluate(program.get('settings'), 'install-xtrn.ini settings');
    if (settings !== undefined && settings !== standardIo)
        fail(`install-xtrn.ini: settings is ${settings}, not ${
            standardIo} (native, Standard I/O, multi-user)`);
    const type = evaluate(program.get('type'), 'install-xtrn.ini type');
    if (type !== undefined && type !== bit('XTRN_GAP'))
        fail(`install-xtrn.ini: type is ${type}, not GAP (extended) DOOR.SYS (${bit('XTRN_GAP')})`);
    if (program.get('cmd') !== './run-vpoker.sh %# %f')
        fail(`install-xtrn.ini: cmd is "${program.get('cmd')}", not "./run-vpoker.sh %# %f"`);
}

// The ready ctrl/xtrn.ini sections: plain numbers, as Synchronet writes them.
const ready = [
    [ 'xtrn-standard-io.ini', bit('XTRN_NATIVE | XTRN_IO_INTS | XTRN_MULTIUSER'), bit('XTRN_GAP') ],
    [ 'xtrn-socket-io.ini', bit('XTRN_NATIVE | XTRN_MULTIUSER'), null ],
];
for (const [file, settings, type] of ready) {
    const section = readIni(path.join(examples, file)).get('prog:VPOKER');
    if (!section) {
        fail(`${file}: no [prog:VPOKER] section`);
        continue;
    }
    if (Number(section.get('settings')) !== settings)
        fail(`${file}: settings is ${section.get('settings')}, not ${settings}`);
    if (type !== null && Number(section.get('type')) !== type)
        fail(`${file}: type is ${section.get('type')}, not ${type}`);
    if ((Number(section.get('settings')) & bit('XTRN_IO_INTS')) !== 0
        && Number(section.get('type')) !== bit('XTRN_GAP'))
        fail(`${file}: with Standard I/O the drop file must be DOOR.SYS`);
    for (const key of ['name', 'cmd', 'startup_dir', 'sec'])
        if (!section.has(key))
            fail(`${file}: no ${key}`);
}

if (failures.length > 0) {
    failures.forEach((message) => console.error(`FAILED: ${message}`));
    process.exit(1);
}
console.log('the Synchronet files install as intended');
