-- Neovim's own client against `stavora lsp`, started by the README's set-up (the user's init.lua
-- here): the route file opened as the user opens it, in code page 932, and its diagnostics
-- written out; then line 6 edited, and the diagnostics of the edited text written
-- out again, and the file saved; then a definition, a rename and a quick fix, the fixed text
-- saved under another name. Each step adds one entry to $STAVORA_EDITOR_OUT (JSON lines),
-- which tests/lsp/editors.py compares with `stavora check`. A step is a function: add one to
-- the list to add a request.
local out = {}
local function record(step, value)
  table.insert(out, vim.fn.json_encode({ step = step, value = value }))
end

-- What Neovim shows of each diagnostic: its line, its column in bytes of the line, severity,
-- message, source and code.
function shown(list)
  local out = {}
  for _, d in ipairs(list) do
    table.insert(out, { line = d.lnum, column = d.col, severity = d.severity, message = d.message,
      source = d.source, code = d.user_data.lsp.code })
  end
  return out
end

local function diagnostics(after)
  local ok = vim.wait(20000, function()
    local list = vim.diagnostic.get(0)
    return #list > 0 and (after == nil or not vim.deep_equal(shown(list), after))
  end, 20)
  if not ok then error('no diagnostics came') end
  return shown(vim.diagnostic.get(0))
end

local ok, err = pcall(function()
  vim.cmd('edit ' .. vim.fn.fnameescape(vim.env.STAVORA_EDITOR_FILE))
  if vim.bo.filetype ~= 'stavora' then
    error('the set-up gives the route file the filetype "' .. vim.bo.filetype .. '"')
  end
  if vim.bo.fileencoding ~= 'cp932' then
    error('the set-up reads the route file as "' .. vim.bo.fileencoding .. '"')
  end
  local function clients()
    if vim.lsp.get_clients then return vim.lsp.get_clients({ bufnr = 0 }) end
    return vim.tbl_values(vim.lsp.buf_get_clients(0))
  end
  if not vim.wait(10000, function() return #clients() > 0 end, 20) then
    error('the set-up started no language server for the route file')
  end
  local id = clients()[1].id
  local first = diagnostics()
  record('opened', first)
  -- 駅2 made 駅0002: an incremental change, as Neovim sends one.
  vim.api.nvim_buf_set_text(0, 5, 0, 5, #'駅2', { '駅0002' })
  record('edited', diagnostics(first))
  vim.cmd('write')
  record('saved', vim.bo.fileencoding)
  -- Definition from 駅0001's value, 港町, to its section's header.
  local uri = vim.uri_from_bufnr(0)
  local at = { textDocument = { uri = uri }, position = { line = 4, character = 7 } }
  local function answer(method, params)
    for _, reply in pairs(vim.lsp.buf_request_sync(0, method, params, 10000) or {}) do
      if reply.result then return reply.result end
    end
    error(method .. ' gave no answer')
  end
  record('definition', answer('textDocument/definition', at).range.start)
  -- Rename 港町 to 港中央: its header and the value, in one edit.
  at.newName = '港中央'
  vim.lsp.util.apply_workspace_edit(answer('textDocument/rename', at), 'utf-16')
  record('renamed', { vim.fn.getline(5), vim.fn.getline(8) })
  -- The quick fix of each finding on line 19 (full-width digits), as the client holds it; the
  -- text saved in code page 932 under another name.
  local line = vim.lsp.diagnostic.get_line_diagnostics(0, 18)
  local actions = answer('textDocument/codeAction', { textDocument = { uri = uri },
    range = { start = { line = 18, character = 0 }, ['end'] = { line = 18, character = 0 } },
    context = { diagnostics = line } })
  for _, action in ipairs(actions) do
    if action.isPreferred then vim.lsp.util.apply_workspace_edit(action.edit, 'utf-16') end
  end
  record('fixed', vim.fn.getline(19))
  vim.cmd('write ' .. vim.fn.fnameescape(vim.env.STAVORA_EDITOR_FIXED))
  -- The other requests the README describes, on the fixed text: hover on an hour line, the
  -- references of 港中央 with its header, the outline, the keys [港中央] lacks, and formatting.
  local hover = answer('textDocument/hover', { textDocument = { uri = uri },
    position = { line = 17, character = 0 } })
  record('hover', hover.contents.value)
  local references = {}
  for _, place in ipairs(answer('textDocument/references', { textDocument = { uri = uri },
      position = { line = 4, character = 7 }, context = { includeDeclaration = true } })) do
    table.insert(references, place.range.start.line)
  end
  record('references', references)
  local function outline(symbols)
    local names = {}
    for _, symbol in ipairs(symbols) do
      table.insert(names, { symbol.name, outline(symbol.children or {}) })
    end
    return names
  end
  record('outline', outline(answer('textDocument/documentSymbol',
    { textDocument = { uri = uri } })))
  local keys = {}
  for _, item in ipairs(answer('textDocument/completion', { textDocument = { uri = uri },
      position = { line = 15, character = 0 } }).items) do
    table.insert(keys, item.label)
  end
  record('completion', keys)
  vim.api.nvim_buf_set_lines(0, 17, 18, true, { '05 =  05   25 45' })
  if vim.lsp.buf.format then vim.lsp.buf.format({ async = false })
  else vim.lsp.buf.formatting_sync() end
  record('formatted', vim.fn.getline(18))
  vim.lsp.stop_client(id)
  vim.wait(5000, function() return vim.lsp.get_client_by_id(id) == nil end, 20)
end)
if not ok then record('error', tostring(err)) end
vim.fn.writefile(out, vim.env.STAVORA_EDITOR_OUT)
vim.cmd('qa!')
