-- Neovim's own client against `stavora lsp`: the route file opened in code page 932, its
-- diagnostics written out; then line 6 edited, and the diagnostics of the edited text written
-- out again, and the file saved. Each step adds one entry to $STAVORA_EDITOR_OUT (JSON lines),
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
  vim.o.fileencodings = 'cp932'
  vim.cmd('edit ' .. vim.fn.fnameescape(vim.env.STAVORA_EDITOR_FILE))
  local id = vim.lsp.start_client({ name = 'stavora', cmd = { vim.env.STAVORA, 'lsp' },
    root_dir = vim.fn.getcwd() })
  vim.lsp.buf_attach_client(0, id)
  local first = diagnostics()
  record('opened', first)
  -- 駅2 made 駅0002: an incremental change, as Neovim sends one.
  vim.api.nvim_buf_set_text(0, 5, 0, 5, #'駅2', { '駅0002' })
  record('edited', diagnostics(first))
  vim.cmd('write')
  record('saved', vim.bo.fileencoding)
  vim.lsp.stop_client(id)
  vim.wait(5000, function() return vim.lsp.get_client_by_id(id) == nil end, 20)
end)
if not ok then record('error', tostring(err)) end
vim.fn.writefile(out, vim.env.STAVORA_EDITOR_OUT)
vim.cmd('qa!')
