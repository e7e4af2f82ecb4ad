// Reads the door's ENiGMA½ examples with hjson, the parser ENiGMA½ reads its menus and its
// config.hjson with, and checks what a sysop copies from them: the stdio and socket menus
// with their arguments, the environment they set, the doors-menu entry that reaches the door
// and the daily event.
//
//   node enigma_hjson_check.js EXAMPLES_DIRECTORY   (hjson found through NODE_PATH)
'use strict';
const fs = require('fs');
const path = require('path');

const [examples] = process.argv.slice(2);
const Hjson = require('hjson');
const failures = [];
const check = (condition, message) => {
    if (!condition)
        failures.push(message);
};

function read(file)
{
    try {
        return Hjson.parse(fs.readFileSync(path.join(examples, file), 'utf8'));
    } catch (error) {
        failures.push(`${file} does not parse: ${error.message}`);
        return null;
    }
}

const doors = read('doors-menu.hjson');
if (doors) {
    const menus = doors.menus || {};
    for (const [name, io, extra] of [[ 'doorVorlanePoker', 'stdio', [] ],
             [ 'doorVorlanePokerSocket', 'socket', [ '--connect=127.0.0.1:{srvPort}' ] ]]) {
        const menu = menus[name];
        check(menu && menu.module === 'abracadabra', `${name}: no abracadabra menu`);
        if (!menu)
            continue;
        const config = menu.config || {};
        check(config.io === io, `${name}: io is ${config.io}, not ${io}`);
        check(config.dropFileType === 'DOOR', `${name}: dropFileType is ${config.dropFileType}`);
        check(/\/run-vpoker\.sh$/.test(config.cmd), `${name}: cmd ${config.cmd} is not run-vpoker.sh`);
        check(JSON.stringify(config.args) === JSON.stringify([ '{node}', '{dropFilePath}', ...extra ]),
            `${name}: args are ${JSON.stringify(config.args)}`);
        // env replaces the whole environment: without PATH the script finds nothing.
        check(config.env && typeof config.env.PATH === 'string'
                && config.env.PATH.split(':').includes('/usr/games'),
            `${name}: env does not give a PATH with /usr/games`);
    }
    const submit = ((menus.doorsMainMenu || {}).submit || []);
    check(submit.some(
              (entry) => entry.action === '@menu:doorVorlanePokerSocket' && entry.value && entry.value.command),
        'doorsMainMenu: no submit entry with action @menu:doorVorlanePokerSocket');
}

const events = read('event-scheduler.hjson');
if (events) {
    const event = (((events.eventScheduler || {}).events) || {}).vpokerDailyEvent;
    check(event && typeof event.schedule === 'string' && event.schedule.length > 0,
        'eventScheduler: no schedule');
    check(event && /^@execute:\/.*\/daily-event\.sh$/.test(event.action),
        `eventScheduler: action ${event && event.action} does not @execute: daily-event.sh`);
    // Without the log option the daily run leaves no trace.
    check(event && Array.isArray(event.args) && event.args.some((argument) => /^--log=\//.test(argument)),
        `eventScheduler: args ${JSON.stringify(event && event.args)} give no --log=`);
}

if (failures.length > 0) {
    failures.forEach((message) => console.error(`FAILED: ${message}`));
    process.exit(1);
}
console.log("ENiGMA½'s parser reads the examples as intended");
