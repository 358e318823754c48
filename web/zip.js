// The page's "save all": the results of a batch as one stored (uncompressed) zip archive, built in the page.
//
// Each result is already a Blob; the archive is a Blob of the headers and
// those Blobs, so nothing is copied. Only the CRC-32 of each result is
// computed, from its stream. Sizes or offsets from 4 GiB on take the
// zip64 records, which every current unzip reads.
const srtretimeZip = (function () {
	'use strict';
	const CRC_TABLE = new Uint32Array(256).map((_, n) => {
		let c = n;
		for (let k = 0; k < 8; k++)
			c = c & 1 ? 0xEDB88320 ^ (c >>> 1) : c >>> 1;
		return c;
	});
	const LIMIT = 0xFFFFFFFF; // a size or offset this large needs zip64

	async function crc32(blob) {
		let crc = 0xFFFFFFFF;
		const reader = blob.stream().getReader();
		for (;;) {
			const {value, done} = await reader.read();
			if (done)
				break;
			for (let i = 0; i < value.length; i++)
				crc = CRC_TABLE[(crc ^ value[i]) & 0xFF] ^ (crc >>> 8);
		}
		return (crc ^ 0xFFFFFFFF) >>> 0;
	}

	// Little-endian fields, written one after another.
	function record(fields) {
		const size = fields.reduce((total, [width]) => total + width, 0);
		const view = new DataView(new ArrayBuffer(size));
		let at = 0;
		for (const [width, value] of fields) {
			if (width === 2)
				view.setUint16(at, value, true);
			else if (width === 4)
				view.setUint32(at, value, true);
			else
				view.setBigUint64(at, BigInt(value), true);
			at += width;
		}
		return new Uint8Array(view.buffer);
	}

	function dosTime(date) {
		return {
			time: (date.getHours() << 11) | (date.getMinutes() << 5) | (date.getSeconds() >> 1),
			date: ((Math.max(date.getFullYear(), 1980) - 1980) << 9) | ((date.getMonth() + 1) << 5) | date.getDate(),
		};
	}

	// Builds the archive of `entries` ({name, blob}, names unique) as a
	// Blob. `threshold` is where zip64 begins (4 GiB less one unless a test
	// asks for less).
	async function build(entries, threshold = LIMIT) {
		const encoder = new TextEncoder();
		const when = dosTime(new Date());
		const parts = [];
		const central = [];
		let offset = 0;
		for (const entry of entries) {
			const name = encoder.encode(entry.name);
			const size = entry.blob.size;
			const crc = await crc32(entry.blob);
			const big = size >= threshold;
			const far = offset >= threshold;
			const version = big || far ? 45 : 20;
			// Bit 11: the name is UTF-8. Method 0: stored.
			const common = [[2, version], [2, 0x0800], [2, 0], [2, when.time], [2, when.date], [4, crc]];
			const sizes = big ? [[4, LIMIT], [4, LIMIT]] : [[4, size], [4, size]];
			const localExtra = big ? record([[2, 1], [2, 16], [8, size], [8, size]]) : new Uint8Array(0);
			const local = record([[4, 0x04034b50], ...common, ...sizes, [2, name.length], [2, localExtra.length]]);
			parts.push(local, name, localExtra, entry.blob);
			const wide = [];
			if (big)
				wide.push([8, size], [8, size]);
			if (far)
				wide.push([8, offset]);
			const extra = wide.length ? record([[2, 1], [2, 8 * wide.length], ...wide]) : new Uint8Array(0);
			central.push(record([[4, 0x02014b50], [2, version], ...common, ...sizes, [2, name.length],
				[2, extra.length], [2, 0], [2, 0], [2, 0], [4, 0], [4, far ? LIMIT : offset]]), name, extra);
			offset += local.length + name.length + localExtra.length + size;
		}
		const directorySize = central.reduce((total, part) => total + part.length, 0);
		parts.push(...central);
		const count = entries.length;
		if (offset >= threshold || directorySize >= threshold || count >= 0xFFFF) {
			const end64 = offset + directorySize;
			parts.push(record([[4, 0x06064b50], [8, 44], [2, 45], [2, 45], [4, 0], [4, 0], [8, count], [8, count],
				[8, directorySize], [8, offset]]));
			parts.push(record([[4, 0x07064b50], [4, 0], [8, end64], [4, 1]]));
			parts.push(record([[4, 0x06054b50], [2, 0], [2, 0], [2, 0xFFFF], [2, 0xFFFF], [4, LIMIT], [4, LIMIT],
				[2, 0]]));
		} else {
			parts.push(record([[4, 0x06054b50], [2, 0], [2, 0], [2, count], [2, count], [4, directorySize],
				[4, offset], [2, 0]]));
		}
		return new Blob(parts, {type: 'application/zip'});
	}

	return {build};
})();
