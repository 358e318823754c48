// The page: picks the files and rates, hands each file to the worker, and shows what happened in words.
'use strict';
(function () {
	const form = document.getElementById('convert-form');
	const filesInput = document.getElementById('files');
	const dropZone = document.getElementById('drop-zone');
	const chosen = document.getElementById('chosen');
	const sourceInput = document.getElementById('source');
	const targetInput = document.getElementById('target');
	const swapButton = document.getElementById('swap');
	const convertButton = document.getElementById('convert');
	const results = document.getElementById('results');

	let pending = []; // the files chosen or dropped
	const waiting = new Map(); // conversion id -> its entry in the results
	let nextId = 1;

	// The worker's source is its function; the module's bytes come from
	// wasm.js. Neither is fetched, so the page works from a folder on disk.
	const workerSource = '(' + srtretimeWorker.toString() + ')(self);';
	const worker = new Worker(URL.createObjectURL(new Blob([workerSource], {type: 'text/javascript'})));
	const ready = new Promise((resolve) => {
		worker.addEventListener('message', function once(event) {
			if (event.data.kind === 'ready') {
				worker.removeEventListener('message', once);
				resolve();
			}
		});
	});
	const wasmBytes = Uint8Array.from(atob(SRTRETIME_WASM_BASE64), (c) => c.charCodeAt(0));
	worker.postMessage({kind: 'load', wasm: wasmBytes.buffer}, [wasmBytes.buffer]);

	function showChosen() {
		chosen.textContent = pending.length === 0 ? 'No file chosen yet.'
			: pending.length === 1 ? '1 file: ' + pending[0].name
			: pending.length + ' files: ' + pending.map((f) => f.name).join(', ');
		convertButton.disabled = pending.length === 0;
	}

	filesInput.addEventListener('change', () => {
		pending = Array.from(filesInput.files);
		showChosen();
	});
	for (const name of ['dragenter', 'dragover']) {
		dropZone.addEventListener(name, (event) => {
			event.preventDefault();
			dropZone.classList.add('over');
		});
	}
	for (const name of ['dragleave', 'drop']) {
		dropZone.addEventListener(name, () => dropZone.classList.remove('over'));
	}
	dropZone.addEventListener('drop', (event) => {
		event.preventDefault();
		pending = Array.from(event.dataTransfer.files);
		showChosen();
	});

	swapButton.addEventListener('click', () => {
		const source = sourceInput.value;
		sourceInput.value = targetInput.value;
		targetInput.value = source;
	});

	// The output's name: the input's, without .srt, and the target rate.
	function outputName(inputName, target) {
		const stem = inputName.replace(/\.srt$/i, '');
		const rate = target.trim().replace(/[^0-9A-Za-z.,_-]/g, '_');
		return stem + '.' + rate + 'fps.srt';
	}

	function plural(count, one, many) {
		return count.toLocaleString('en') + ' ' + (count === 1 ? one : many);
	}

	function describe(result, job) {
		if (!result.sourceUsable || !result.targetUsable) {
			const which = !result.sourceUsable ? ['source', job.source] : ['target', job.target];
			return 'Not converted: the ' + which[0] + ' rate \u201c' + which[1] +
				'\u201d is not a number above zero.';
		}
		if (result.status !== 0 && result.failed === 'write')
			return 'Not converted: the result could not be stored; the browser\u2019s storage may be full.';
		if (result.status !== 0)
			return 'Not converted: the file could not be read to its end (status ' + result.status + ').';
		let text = 'Done: ' + plural(result.timingLines - result.leftUnchanged, 'timing line', 'timing lines') +
			' retimed';
		if (result.leftUnchanged > 0) {
			text += ', ' + plural(result.leftUnchanged, 'line', 'lines') +
				' left as ' + (result.leftUnchanged === 1 ? 'it was' : 'they were') +
				' because a new stamp would not fit';
		}
		return text + '.';
	}

	function addEntry(file, job) {
		const item = document.createElement('li');
		const name = document.createElement('p');
		name.className = 'name';
		name.textContent = file.name;
		const progress = document.createElement('progress');
		progress.max = 1;
		progress.value = 0;
		progress.setAttribute('aria-label', 'Progress of ' + file.name);
		const status = document.createElement('p');
		status.className = 'status';
		status.textContent = 'Waiting\u2026';
		item.append(name, progress, status);
		results.prepend(item);
		return {item, progress, status, file, job};
	}

	function finish(entry, result) {
		entry.progress.value = 1;
		entry.progress.hidden = true;
		// For measuring: from the click to the result, as the user waits.
		entry.item.dataset.seconds = ((performance.now() - entry.job.clicked) / 1000).toFixed(3);
		entry.status.textContent = describe(result, entry.job);
		entry.item.classList.add(result.status === 0 ? 'done' : 'failed');
		if (result.status !== 0)
			return;
		if (result.firstBefore !== '') {
			const sample = document.createElement('dl');
			sample.className = 'sample';
			for (const [label, line] of [['First cue before', result.firstBefore], ['after', result.firstAfter]]) {
				const term = document.createElement('dt');
				term.textContent = label;
				const value = document.createElement('dd');
				const code = document.createElement('code');
				code.textContent = line;
				value.append(code);
				sample.append(term, value);
			}
			entry.item.append(sample);
		}
		const link = document.createElement('a');
		link.className = 'download';
		link.href = URL.createObjectURL(result.output);
		link.download = outputName(entry.file.name, entry.job.target);
		link.textContent = 'Download ' + link.download;
		entry.item.append(link);
	}

	worker.addEventListener('message', (event) => {
		const message = event.data;
		const entry = waiting.get(message.id);
		if (entry === undefined)
			return;
		if (message.kind === 'progress') {
			entry.progress.value = message.total === 0 ? 1 : message.done / message.total;
			entry.status.textContent = 'Converting\u2026';
		} else if (message.kind === 'done') {
			waiting.delete(message.id);
			finish(entry, message);
			if (waiting.size === 0)
				convertButton.disabled = pending.length === 0;
		}
	});

	form.addEventListener('submit', async (event) => {
		event.preventDefault();
		if (pending.length === 0)
			return;
		convertButton.disabled = true;
		await ready;
		const job = {source: sourceInput.value, target: targetInput.value, clicked: performance.now()};
		for (const file of pending) {
			const id = nextId++;
			waiting.set(id, addEntry(file, job));
			worker.postMessage({kind: 'convert', id, file, source: job.source, target: job.target});
		}
	});

	showChosen();
})();
