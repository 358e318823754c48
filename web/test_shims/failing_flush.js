// A storage that takes the bytes but fails to make them last.
FileSystemSyncAccessHandle.prototype.flush = function () {
	usedOtherWay.value = true;
	throw new DOMException('The storage is full.', 'QuotaExceededError');
};
